/*
 * Turns each log entry into a history record, a console line in text or JSON, and a call to every
 * registered listener. Write does the first two under one mutex, then runs the listeners with the
 * mutex released. The scope objects only flip thread-local flags; Write reads them on the same
 * thread to decide the entry's source and whether the console shows it. The console settings
 * filter the console alone: history and listeners receive entries of any severity.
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

int LogSeverity(LogType type) {
    switch (type) {
    case LogType::Log: return 0;
    case LogType::Warning: return 1;
    default: return 2;
    }
}

// Matching is case-sensitive, and an unknown word leaves `severity` untouched. "none" gives 3, one
// above the highest value LogSeverity returns, so no entry reaches it by severity.
bool ParseLogLevel(std::string_view text, int& severity) {
    if (text == "info" || text == "log" || text == "information") severity = 0;
    else if (text == "warning") severity = 1;
    else if (text == "error") severity = 2;
    else if (text == "none") severity = 3;
    else return false;
    return true;
}

namespace {
// One set per thread, so a scope opened on one thread never changes how another thread's lines are
// classified.
thread_local bool t_ScriptLine = false;
thread_local bool t_QuietLine = false;
thread_local bool t_PrintLine = false;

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
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    // The _r form fills our own buffer; gmtime shares a static one, which concurrent callers could
    // overwrite.
    gmtime_r(&t, &tm);
    char buf[64]; // room for any int the fields could hold
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

// The length of the well-formed UTF-8 sequence at text[i] (shortest form, no surrogates,
// at most U+10FFFF), or 0 when the byte there does not begin one.
size_t Utf8Length(const std::string& text, size_t i) {
    // Plain char may be signed, so bytes from 0x80 up would compare as negative without the cast.
    const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = at(i);
    size_t n;
    // Bounds for the second byte only; some lead bytes narrow them below. E0 needs at least A0 and
    // F0 at least 90 to exclude overlong forms; ED stops at 9F to exclude surrogates, and F4 at 8F
    // to stay within U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else return 0;
    // A sequence cut off by the end of the text counts as malformed; this also keeps the reads
    // below in bounds.
    if (i + n > text.size()) return 0;
    if (at(i + 1) < low || at(i + 1) > high) return 0;
    for (size_t k = 2; k < n; ++k)
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    return n;
}

// A JSON string: valid UTF-8 passes through, every byte that is not part of a well-formed
// sequence becomes U+FFFD, so each line is strict JSON whatever a script logged.
void AppendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (const size_t n = Utf8Length(text, i)) {
                out.append(text, i, n);
                // The loop's own ++i steps over the last byte of the sequence.
                i += n - 1;
            } else {
                // Only one byte is consumed, so scanning resumes at the next: E2 82 followed by
                // 'A' gives two replacement characters, then A.
                out += "\\ufffd";
            }
        }
    }
    out += '"';
}
} // namespace

// Saving the previous flag lets scopes nest: closing an inner one restores the outer state instead
// of clearing it. A scope must end on the thread that opened it.
ScriptLineScope::ScriptLineScope() : m_Outer(t_ScriptLine) { t_ScriptLine = true; }
ScriptLineScope::~ScriptLineScope() { t_ScriptLine = m_Outer; }
LogSource ScriptLineScope::Current() { return t_ScriptLine ? LogSource::Script : LogSource::Host; }

QuietLineScope::QuietLineScope() : m_Outer(t_QuietLine) { t_QuietLine = true; }
QuietLineScope::~QuietLineScope() { t_QuietLine = m_Outer; }

PrintLineScope::PrintLineScope() : m_Outer(t_PrintLine) { t_PrintLine = true; }
PrintLineScope::~PrintLineScope() { t_PrintLine = m_Outer; }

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

// Starts with an empty list, not a null pointer, because Write and AddListener dereference it
// unconditionally.
EngineLog::EngineLog() : m_Listeners(std::make_shared<const std::vector<Slot>>()) {}

void EngineLog::Write(LogType type, std::string message, std::string stackTrace) {
    std::shared_ptr<const std::vector<Slot>> listeners;
    bool toConsole;
    {
        std::lock_guard lock(m_Mutex);
        // Copies only the pointer. The list behind it is never modified, so it can be walked after
        // unlocking.
        listeners = m_Listeners;
        // A print line bypasses the level but not the enabled switch.
        toConsole = m_ConsoleEnabled && (LogSeverity(type) >= m_ConsoleLevel || t_PrintLine);
        if (m_HistoryLimit > 0) {
            // Drops the oldest entry first, so the history never exceeds its limit.
            if (m_History.size() >= m_HistoryLimit) m_History.erase(m_History.begin());
            m_History.push_back({message, stackTrace, type});
        }
        const LogSource source = ScriptLineScope::Current();
        // Under quietHost, a host warning still prints unless a QuietLineScope is open, while a
        // host information line is dropped either way. Script lines are unaffected.
        const bool hostDetail = source == LogSource::Host && (type == LogType::Log || t_QuietLine);
        if (toConsole && m_Format.quietHost && hostDetail) toConsole = false;
        if (toConsole) {
            // Printed under the lock so lines of different threads never interleave; written
            // with their lengths, so a NUL byte in a line is printed too.
            FILE* out = LogSeverity(type) == 0 && !m_Format.infoToStderr ? stdout : stderr;
            std::string line;
            if (m_Format.json) {
                line = FormatJsonLine(type, source, m_Format.tag, message, stackTrace);
            } else {
                if (m_Format.timestamps) line += UtcNow() + " ";
                if (!m_Format.tag.empty()) line += "[" + m_Format.tag + "] ";
                if (type != LogType::Log) line += std::string(LogTypeName(type)) + ": ";
                line += message;
                if (!stackTrace.empty()) line += "\n" + stackTrace;
            }
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), out);
            std::fflush(out);
        }
    }
    // The mutex is not recursive, so a listener that logs or adds a listener would deadlock if it
    // were still held. Changes made during this loop take effect from the next entry.
    for (const Slot& slot : *listeners) slot.fn(message, stackTrace, type);
}

EngineLog::ListenerId EngineLog::AddListener(Listener listener) {
    std::lock_guard lock(m_Mutex);
    // Changes go into a fresh copy that replaces the shared one, leaving snapshots held by running
    // Write calls intact.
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
    // Keeps the newest entries: with 10 stored and a limit of 4, the first 6 go.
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
