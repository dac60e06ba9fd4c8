#pragma once
// The engine log: every log entry of the process passes through here. Listeners of the
// log-message event see each entry on the thread that logged it; the console sink
// prints entries at or above its level.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <deque>
#include <vector>

namespace velmor::platform {

enum class LogType { Log = 0, Warning = 1, Error = 2, Assert = 3, Exception = 4 };

// "Log", "Warning", "Error", "Assert", "Exception".
const char* LogTypeName(LogType type);
// Severity order for filters: Log < Warning < Error = Assert = Exception.
int LogSeverity(LogType type);
// Parses "info"/"log", "warning", "error", "none"; false when unknown.
bool ParseLogLevel(std::string_view text, int& severity);

// Who wrote a line: the host and engine (their fixed texts), or the scripts (print, LuaLogger).
enum class LogSource { Host, Script };

// While one lives, lines written on its thread count as the scripts' (the runtime's print
// and LuaLogger functions open one around their write).
class ScriptLineScope {
public:
    ScriptLineScope();
    ~ScriptLineScope();
    ScriptLineScope(const ScriptLineScope&) = delete;
    ScriptLineScope& operator=(const ScriptLineScope&) = delete;
    static LogSource Current();

private:
    bool m_Outer;
};

// While one lives, the host's lines written on its thread are details at any level: a quiet
// console (ConsoleFormat::quietHost) leaves them to the log files.
class QuietLineScope {
public:
    QuietLineScope();
    ~QuietLineScope();
    QuietLineScope(const QuietLineScope&) = delete;
    QuietLineScope& operator=(const QuietLineScope&) = delete;

private:
    bool m_Outer;
};

// While one lives, the lines written on its thread are the scripts' own print output: the
// console shows them whatever its level, as a plain interpreter's print always prints (the
// level filters the host's lines and the scripts' log calls).
class PrintLineScope {
public:
    PrintLineScope();
    ~PrintLineScope();
    PrintLineScope(const PrintLineScope&) = delete;
    PrintLineScope& operator=(const PrintLineScope&) = delete;

private:
    bool m_Outer;
};

// How the console shows entries. Text: "[time] [tag] Warning: message"; JSON: one object per
// line with "time", "level", "tag", "source", "message" and "stack".
struct ConsoleFormat {
    bool json = false;
    std::string tag;
    bool timestamps = false; // text only; JSON lines always carry the time
    bool quietHost = false;  // the host's information lines (and details) stay off the console
    bool infoToStderr = false; // information lines go to standard error (standard output is a report's)
};

// One entry as a JSON line (no line break), the time in UTC with milliseconds.
std::string FormatJsonLine(LogType type, LogSource source, const std::string& tag, const std::string& message,
                           const std::string& stackTrace);

struct LogEntry {
    std::string message;
    std::string stackTrace;
    LogType type = LogType::Log;
};

class EngineLog {
public:
    using Listener = std::function<void(const std::string& message, const std::string& stackTrace, LogType type)>;
    using ListenerId = int;

    EngineLog();

    // Thread-safe. Listeners run on the calling thread, outside any lock, so a listener
    // may itself log (it is then called again for that entry).
    void Write(LogType type, std::string message, std::string stackTrace = {});
    void Log(std::string message) { Write(LogType::Log, std::move(message)); }
    void Warning(std::string message) { Write(LogType::Warning, std::move(message)); }
    void Error(std::string message) { Write(LogType::Error, std::move(message)); }
    void Exception(std::string message, std::string stackTrace) {
        Write(LogType::Exception, std::move(message), std::move(stackTrace));
    }

    // The log-message event. Safe to call from a listener.
    ListenerId AddListener(Listener listener);
    void RemoveListener(ListenerId id);

    // Console sink: entries at or above this severity go to stderr (warnings and up)
    // or stdout (information). A severity above every level silences it.
    void SetConsoleLevel(int severity);
    int ConsoleLevel() const;
    void SetConsoleEnabled(bool enabled);
    void SetConsoleFormat(ConsoleFormat format);

    // Keeps the last entries in memory (tests and tools read them back). 0 turns it off.
    void SetHistoryLimit(size_t limit);
    std::vector<LogEntry> History() const;
    void ClearHistory();

private:
    struct Slot {
        ListenerId id;
        Listener fn;
    };
    mutable std::mutex m_Mutex;
    std::shared_ptr<const std::vector<Slot>> m_Listeners; // copy-on-write, read without the lock held
    ListenerId m_NextId = 1;
    int m_ConsoleLevel = 0;
    bool m_ConsoleEnabled = true;
    ConsoleFormat m_Format;
    size_t m_HistoryLimit = 0;
    std::deque<LogEntry> m_History;
};

} // namespace velmor::platform
