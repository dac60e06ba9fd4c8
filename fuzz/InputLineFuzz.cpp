// Fuzz entry point for the lines of an input file (--input): each line parses to an event
// or is refused with InputFileError; a parsed event writes back to a line that parses alike.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/input/InputFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor::platform;
    const std::string line(reinterpret_cast<const char*>(data), size);
    try {
        StampedEvent event = ParseInputLine(line);
        StampedEvent again = ParseInputLine(FormatInputLine(event.first, event.second));
        if (again.first != event.first || again.second.pointerId != event.second.pointerId) std::abort();
    } catch (const InputFileError&) {
    }
    return 0;
}
