#pragma once
// Pointer events in a file, one JSON object per line, stamped by the frame that delivers
// them (see docs/input.md):
//   {"frame":12,"event":"press","id":0,"x":240,"y":400}
//   {"frame":14,"event":"release","id":0,"x":240,"y":400,"target":"Canvas/Shop/Buy"}
// The player replays such a file with --input and writes one with --record-input.
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/input/EventSystem.h"

namespace velmor::platform {

class InputFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using StampedEvent = std::pair<int64_t, PointerEvent>;

// One line for the event (no line break).
std::string FormatInputLine(int64_t frame, const PointerEvent& event);
// Parses one line; throws InputFileError with the reason.
StampedEvent ParseInputLine(const std::string& line);
// Every event of the file; blank lines are skipped. Throws InputFileError naming the file
// and the line number ("input.jsonl:3: ...") at the first line that is not an event, or
// when the file cannot be read.
std::vector<StampedEvent> ReadInputFile(const std::string& path);

// Writes every event the engine's event system delivers, one line each, flushed as it goes
// so a run that stops early keeps what it did. Stops recording when destroyed.
class InputRecorder {
public:
    // Throws InputFileError when the file cannot be created.
    InputRecorder(Engine& engine, const std::string& path);
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

private:
    Engine& m_Engine;
    std::ofstream m_Out;
};

} // namespace velmor::platform
