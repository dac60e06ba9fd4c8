/*
 * Sends each log line to a bounded history, the console and the registered listeners. Write does
 * the first two under m_Mutex, then calls the listeners after releasing it. The listener list is
 * never changed in place: adding or removing one swaps in a new copy, so a Write in progress keeps
 * its snapshot. ScriptLineScope marks the current thread's lines as coming from script, which
 * affects the JSON source field and the quietHost filter.
 */
#include "platform/log/EngineLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>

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

// Error, Assert and Exception share severity 2, so a console level cannot separate them.
int LogSeverity(LogType type) {
    switch (type) {
    case LogType::Log: return 0;
    case LogType::Warning: return 1;
    default: return 2;
    }
}

// Matching is case-sensitive, so "Warning" is refused, and severity is left untouched on failure.
// "none" gives 3, above the highest severity of 2, which silences the console.
bool ParseLogLevel(std::string_view text, int& severity) {
    if (text == "info" || text == "log" || text == "information") severity = 0;
    else if (text == "warning") severity = 1;
    else if (text == "error") severity = 2;
    else if (text == "none") severity = 3;
    else return false;
    return true;
}

namespace {
// Per thread, so a scope open on one thread does not mark lines written by another.
thread_local bool t_ScriptLine = false;

const char* LevelWord(LogType type) {
    switch (type) {
    case LogType::Log: return "info";
    case LogType::Warning: return "warning";
    case LogType::Error: return "error";
    case LogType::Assert: return "assert";
    case LogType::Exception: return "exception";
    }
    return "info";
}

// "2026-12-23T15:04:05.123Z"
std::string UtcNow() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    // Taken from the same clock reading as the seconds, so the two parts agree: 5123 ms since the
    // epoch leaves 123.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64]; // room for any int the fields could hold
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026-12.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

void AppendJsonString(std::string& out, const std::string& text) {
    out += '"';
    // Unsigned, because a signed char would make UTF-8 bytes from 0x80 up negative and send them
    // into the control-character branch.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else {
                out += static_cast<char>(c); // UTF-8 passes through
            }
        }
    }
    out += '"';
}
} // namespace

// Remembers the outer state, so when a nested scope ends the thread is still marked as script.
ScriptLineScope::ScriptLineScope() : m_Outer(t_ScriptLine) { t_ScriptLine = true; }
ScriptLineScope::~ScriptLineScope() { t_ScriptLine = m_Outer; }
LogSource ScriptLineScope::Current() { return t_ScriptLine ? LogSource::Script : LogSource::Host; }

// Newlines in the text are escaped, so an entry stays on one output line even with a multi-line
// stack trace.
std::string FormatJsonLine(LogType type, LogSource source, const std::string& tag, const std::string& message,
                           const std::string& stackTrace) {
    std::string out = "{\"time\":\"" + UtcNow() + "\",\"level\":\"" + LevelWord(type) + "\",\"tag\":";
    AppendJsonString(out, tag);
    out += ",\"source\":\"";
    out += source == LogSource::Script ? "script" : "host";
    out += "\",\"message\":";
    AppendJsonString(out, message);
    out += ",\"stack\":";
    AppendJsonString(out, stackTrace);
    out += '}';
    return out;
}

// Starts with an empty list, not a null pointer, so Write and AddListener can dereference it.
EngineLog::EngineLog() : m_Listeners(std::make_shared<const std::vector<Slot>>()) {}

void EngineLog::Write(LogType type, std::string message, std::string stackTrace) {
    std::shared_ptr<const std::vector<Slot>> listeners;
    bool toConsole;
    {
        std::lock_guard lock(m_Mutex);
        listeners = m_Listeners;
        toConsole = m_ConsoleEnabled && LogSeverity(type) >= m_ConsoleLevel;
        // Recorded before the quietHost filter and whatever the console level, so history also
        // holds lines the console does not show. A limit of 0 records nothing.
        if (m_HistoryLimit > 0) {
            if (m_History.size() >= m_HistoryLimit) m_History.erase(m_History.begin());
            m_History.push_back({message, stackTrace, type});
        }
        const LogSource source = ScriptLineScope::Current();
        // Only plain host Log lines are silenced; host warnings and errors still print.
        if (toConsole && m_Format.quietHost && source == LogSource::Host && type == LogType::Log) toConsole = false;
        if (toConsole) {
            // Printed under the lock so lines of different threads never interleave.
            FILE* out = LogSeverity(type) == 0 ? stdout : stderr;
            if (m_Format.json) {
                std::fprintf(out, "%s\n", FormatJsonLine(type, source, m_Format.tag, message, stackTrace).c_str());
            } else {
                std::string prefix;
                if (m_Format.timestamps) prefix += UtcNow() + " ";
                if (!m_Format.tag.empty()) prefix += "[" + m_Format.tag + "] ";
                // Plain lines carry no type name; with the tag "game" a warning prints as "[game]
                // Warning: text".
                if (type == LogType::Log) std::fprintf(out, "%s%s\n", prefix.c_str(), message.c_str());
                else std::fprintf(out, "%s%s: %s\n", prefix.c_str(), LogTypeName(type), message.c_str());
                if (!stackTrace.empty()) std::fprintf(out, "%s\n", stackTrace.c_str());
            }
            std::fflush(out);
        }
    }
    // Runs without the lock, so a listener may write to the log or remove itself. One removed
    // meanwhile can still get this line from the snapshot.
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
    // An unknown id removes nothing.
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

void EngineLog::SetConsoleFormat(ConsoleFormat format) {
    std::lock_guard lock(m_Mutex);
    m_Format = std::move(format);
}

void EngineLog::SetHistoryLimit(size_t limit) {
    std::lock_guard lock(m_Mutex);
    m_HistoryLimit = limit;
    // Drops the oldest entries: with 10 held and a limit of 4, the first 6 go.
    if (m_History.size() > limit) m_History.erase(m_History.begin(), m_History.end() - static_cast<long>(limit));
}

std::vector<LogEntry> EngineLog::History() const {
    std::lock_guard lock(m_Mutex);
    // Returns a copy, so the caller can read it without the lock while other threads keep writing.
    return {m_History.begin(), m_History.end()};
}

void EngineLog::ClearHistory() {
    std::lock_guard lock(m_Mutex);
    m_History.clear();
}

} // namespace velmor::platform
