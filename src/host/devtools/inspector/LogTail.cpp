/*
 * Keeps a bounded tail of the engine log and hands it out as JSON. A listener registered with the
 * engine appends numbered lines to a deque, and After picks out those a poller has not seen yet.
 * Both sides take the same mutex, so logging on one thread and reading on another do not collide.
 */
#include "host/devtools/inspector/LogTail.h"

namespace velmor::devtools {

namespace {
const char* LevelName(platform::LogType type) {
    switch (type) {
    case platform::LogType::Error: return "error";
    case platform::LogType::Assert: return "assert";
    case platform::LogType::Warning: return "warning";
    case platform::LogType::Exception: return "exception";
    // Plain messages and types without a case above end up as "info". The page uses these strings
    // as CSS class names, so renaming one drops its colour.
    default: return "info";
    }
}
} // namespace

LogTail::LogTail(platform::Engine& engine, size_t keep) : m_Engine(engine), m_Keep(keep) {
    // Registered in the constructor body, when the mutex, the deque and the counter already exist,
    // because the callback uses all three.
    m_Listener = engine.Log().AddListener([this](const std::string& message, const std::string& stack, platform::LogType type) {
        std::lock_guard lock(m_Mutex);
        // The number is taken and the line pushed under one lock, so the deque stays in ascending
        // order. Numbers are not reused after old lines drop out.
        m_Lines.push_back({m_Next++, type, stack.empty() ? message : message + "\n" + stack});
        if (m_Lines.size() > m_Keep) m_Lines.pop_front();
    });
}

// The callback holds this object's address, so it has to be gone before the members are.
LogTail::~LogTail() { m_Engine.Log().RemoveListener(m_Listener); }

nlohmann::json LogTail::After(int64_t after) const {
    std::lock_guard lock(m_Mutex);
    auto lines = nlohmann::json::array();
    for (const auto& l : m_Lines)
        if (l.n > after) lines.push_back({{"n", l.n}, {"level", LevelName(l.type)}, {"text", l.text}});
    // "next" is the number the next message will get, one past the newest line, so a poller passes
    // next - 1 as its following `after`.
    return {{"next", m_Next}, {"lines", std::move(lines)}};
}

} // namespace velmor::devtools
