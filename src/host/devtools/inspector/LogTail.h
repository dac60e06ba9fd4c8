#pragma once
// The last lines of the engine log, numbered from 1, for the inspector's log panel. Lines
// may come from any thread.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/Engine.h"

namespace velmor::devtools {

class LogTail {
public:
    LogTail(platform::Engine& engine, size_t keep = 500);
    ~LogTail();
    LogTail(const LogTail&) = delete;
    LogTail& operator=(const LogTail&) = delete;

    // {"next": N, "lines": [{"n", "level", "text"}...]}: the kept lines numbered after `after`.
    nlohmann::json After(int64_t after) const;

private:
    struct Line {
        int64_t n;
        platform::LogType type;
        std::string text;
    };
    platform::Engine& m_Engine;
    platform::EngineLog::ListenerId m_Listener = 0;
    size_t m_Keep;
    mutable std::mutex m_Mutex;
    std::deque<Line> m_Lines;
    int64_t m_Next = 1;
};

} // namespace velmor::devtools
