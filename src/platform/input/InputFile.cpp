/*
 * Converts pointer events to and from text, one JSON object per line, each stamped with a frame
 * number. InputRecorder hooks into the event system and writes each event as it is delivered,
 * while ReadInputFile turns such a file back into a list of stamped events. Malformed lines are
 * reported as InputFileError, to which the reader adds the path and line number. Frame stamps are
 * kept in file order and not checked against each other.
 */
#include "platform/input/InputFile.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace velmor::platform {

namespace {
using json = nlohmann::json;

// A missing optional key reads as 0, but one that is present must still be valid.
float Number(const json& j, const char* key, bool required) {
    auto it = j.find(key);
    if (it == j.end()) {
        if (required) throw InputFileError(fmt::format("missing \"{}\"", key));
        return 0;
    }
    // Finite as the float it becomes: 1e39 is a finite double but no float.
    if (!it->is_number() || !std::isfinite(it->get<double>()) || std::abs(it->get<double>()) > FLT_MAX)
        throw InputFileError(fmt::format("\"{}\" is not a finite number", key));
    return it->get<float>();
}

PointerAction ActionFromName(const std::string& name) {
    // Compares against PointerActionName, which FormatInputLine also writes, so both directions
    // share the same names.
    for (PointerAction a : {PointerAction::Press, PointerAction::Move, PointerAction::Release, PointerAction::Scroll})
        if (name == PointerActionName(a)) return a;
    throw InputFileError("unknown event \"" + name + "\" (press, move, release or scroll)");
}
} // namespace

std::string FormatInputLine(int64_t frame, const PointerEvent& event) {
    nlohmann::ordered_json j; // the frame first, as people read these files
    j["frame"] = frame;
    j["event"] = PointerActionName(event.action);
    j["id"] = event.pointerId;
    j["x"] = event.position.x;
    j["y"] = event.position.y;
    if (event.action == PointerAction::Scroll) {
        j["dx"] = event.scrollDelta.x;
        j["dy"] = event.scrollDelta.y;
    }
    // A live target is written as its path at this moment and takes precedence over a stored
    // targetPath.
    if (event.target) j["target"] = event.target->Path();
    else if (!event.targetPath.empty()) j["target"] = event.targetPath;
    return j.dump();
}

StampedEvent ParseInputLine(const std::string& line) {
    // With exceptions turned off, bad text yields a discarded value, so the caller sees
    // InputFileError instead of the library's own exception.
    json j = json::parse(line, nullptr, false);
    if (j.is_discarded()) throw InputFileError("not JSON");
    if (!j.is_object()) throw InputFileError("not a JSON object");
    auto frame = j.find("frame");
    if (frame == j.end()) throw InputFileError("missing \"frame\"");
    // A stamp such as 5.0 is refused as a non-integer. One of 2^63 or more turns negative in the
    // conversion and is refused as well.
    if (!frame->is_number_integer() || frame->get<int64_t>() < 0)
        throw InputFileError("\"frame\" is not a frame number (an integer of at least 0)");
    auto kind = j.find("event");
    if (kind == j.end() || !kind->is_string()) throw InputFileError("missing \"event\"");
    PointerEvent e;
    e.action = ActionFromName(kind->get<std::string>());
    if (auto id = j.find("id"); id != j.end()) {
        if (!id->is_number_integer()) throw InputFileError("\"id\" is not an integer");
        // The unsigned test must come first: 18446744073709551615 would convert to -1 and pass the
        // signed range checks.
        if ((id->is_number_unsigned() && id->get<uint64_t>() > uint64_t(INT32_MAX)) || id->get<int64_t>() < INT32_MIN ||
            id->get<int64_t>() > INT32_MAX)
            throw InputFileError("\"id\" is not a pointer id (an integer of 32 bits)");
        e.pointerId = id->get<int>();
    }
    e.position = {Number(j, "x", true), Number(j, "y", true)};
    // For other actions dx and dy are ignored, even when malformed.
    if (e.action == PointerAction::Scroll) e.scrollDelta = {Number(j, "dx", false), Number(j, "dy", false)};
    if (auto t = j.find("target"); t != j.end()) {
        if (!t->is_string() || t->get<std::string>().empty()) throw InputFileError("\"target\" is not an object path");
        e.targetPath = t->get<std::string>();
    }
    return {frame->get<int64_t>(), std::move(e)};
}

std::vector<StampedEvent> ReadInputFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputFileError(path + ": cannot be read");
    std::vector<StampedEvent> events;
    std::string line;
    // The counter also advances over blank lines, so reported numbers match the file.
    for (int number = 1; std::getline(in, line); ++number) {
        // Binary mode can leave the carriage return of a CRLF line ending in place.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        try {
            events.push_back(ParseInputLine(line));
        } catch (const InputFileError& e) {
            // One bad line gives up the whole file, with a message like "run.txt:3: not JSON".
            throw InputFileError(fmt::format("{}:{}: {}", path, number, e.what()));
        }
    }
    return events;
}

InputRecorder::InputRecorder(Engine& engine, const std::string& path) : m_Engine(engine), m_Out(path, std::ios::binary) {
    if (!m_Out) throw InputFileError(path + ": cannot be written");
    // The callback captures this, so it is set only after the file has opened; a throwing
    // constructor leaves no callback behind. It replaces any recorder set earlier.
    engine.Service<EventSystem>().SetRecorder([this](int64_t frame, const PointerEvent& event) {
        m_Out << FormatInputLine(frame, event) << '\n';
        // Flushed per event so that lines already recorded survive if the program ends abruptly.
        m_Out.flush();
    });
}

InputRecorder::~InputRecorder() {
    // Removes the callback that points at this object. The engine must still exist here, though
    // its event system need not.
    if (auto* events = m_Engine.FindService<EventSystem>()) events->SetRecorder(nullptr);
}

} // namespace velmor::platform
