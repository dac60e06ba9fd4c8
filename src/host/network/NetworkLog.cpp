#include "host/network/NetworkLog.h"

#include <cstdio>

namespace velmor::network_log {

namespace {
Sink& CurrentSink() {
    static Sink sink;
    return sink;
}
} // namespace

void Error(const std::string& line) noexcept {
    try {
        if (const Sink& sink = CurrentSink()) sink(line);
        else std::fprintf(stderr, "%s\n", line.c_str());
    } catch (...) {
        // A log call never fails towards its caller.
    }
}

void SetSink(Sink sink) { CurrentSink() = std::move(sink); }

} // namespace velmor::network_log
