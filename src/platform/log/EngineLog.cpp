#include "platform/log/EngineLog.h"

#include <cstdio>

namespace velmor::platform {

const char* LogTypeName(LogType type) {
    switch (type) {
    case LogType::Log: return "Log";
    case LogType::Warning: return "Warning";
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Exception: return "Exception";
    }
    return "Log";
}

int LogSeverity(LogType type) {
    switch (type) {
    case LogType::Log: return 0;
    case LogType::Warning: return 1;
    default: return 2;
    }
}

bool ParseLogLevel(std::string_view text, int& severity) {
    if (text == "info" || text == "log" || text == "information") severity = 0;
    else if (text == "warning") severity = 1;
    else if (text == "error") severity = 2;
    else if (text == "none") severity = 3;
    else return false;
    return true;
}

EngineLog::EngineLog() : m_Listeners(std::make_shared<const std::vector<Slot>>()) {}

void EngineLog::Write(LogType type, std::string message, std::string stackTrace) {
    std::shared_ptr<const std::vector<Slot>> listeners;
    bool toConsole;
    {
        std::lock_guard lock(m_Mutex);
        listeners = m_Listeners;
        toConsole = m_ConsoleEnabled && LogSeverity(type) >= m_ConsoleLevel;
        if (m_HistoryLimit > 0) {
            if (m_History.size() >= m_HistoryLimit) m_History.erase(m_History.begin());
            m_History.push_back({message, stackTrace, type});
        }
        if (toConsole) {
            // Printed under the lock so lines of different threads never interleave.
            FILE* out = LogSeverity(type) == 0 ? stdout : stderr;
            if (type == LogType::Log) std::fprintf(out, "%s\n", message.c_str());
            else std::fprintf(out, "%s: %s\n", LogTypeName(type), message.c_str());
            if (!stackTrace.empty()) std::fprintf(out, "%s\n", stackTrace.c_str());
            std::fflush(out);
        }
    }
    for (const Slot& slot : *listeners) slot.fn(message, stackTrace, type);
}

EngineLog::ListenerId EngineLog::AddListener(Listener listener) {
    std::lock_guard lock(m_Mutex);
    auto next = std::make_shared<std::vector<Slot>>(*m_Listeners);
    ListenerId id = m_NextId++;
    next->push_back({id, std::move(listener)});
    m_Listeners = std::move(next);
    return id;
}

void EngineLog::RemoveListener(ListenerId id) {
    std::lock_guard lock(m_Mutex);
    auto next = std::make_shared<std::vector<Slot>>(*m_Listeners);
    std::erase_if(*next, [id](const Slot& s) { return s.id == id; });
    m_Listeners = std::move(next);
}

void EngineLog::SetConsoleLevel(int severity) {
    std::lock_guard lock(m_Mutex);
    m_ConsoleLevel = severity;
}

int EngineLog::ConsoleLevel() const {
    std::lock_guard lock(m_Mutex);
    return m_ConsoleLevel;
}

void EngineLog::SetConsoleEnabled(bool enabled) {
    std::lock_guard lock(m_Mutex);
    m_ConsoleEnabled = enabled;
}

void EngineLog::SetHistoryLimit(size_t limit) {
    std::lock_guard lock(m_Mutex);
    m_HistoryLimit = limit;
    if (m_History.size() > limit) m_History.erase(m_History.begin(), m_History.end() - static_cast<long>(limit));
}

std::vector<LogEntry> EngineLog::History() const {
    std::lock_guard lock(m_Mutex);
    return {m_History.begin(), m_History.end()};
}

void EngineLog::ClearHistory() {
    std::lock_guard lock(m_Mutex);
    m_History.clear();
}

} // namespace velmor::platform
