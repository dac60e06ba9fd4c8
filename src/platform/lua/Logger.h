#pragma once
// The binding runtime's own logger: information, warning and error lines, switchable, all
// written to one sink. Scripts reach it as the global table LuaLogger, and Lua's print
// writes through it at information level.
//
// The default sink writes to stderr; the host points it at its engine's log
// (EngineLogSink). Main thread only.
#include <functional>
#include <string>
#include <string_view>

namespace velmor::platform {
class EngineLog;
}

namespace velmor::platform::lua {

enum class LogLevel { Info, Warning, Error };

class Logger {
public:
    using Sink = std::function<void(LogLevel level, const std::string& line)>;

    Logger();

    // Replaces the sink; an empty sink restores the default one.
    void SetSink(Sink sink);
    // While disabled every line is dropped (print included).
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool Enabled() const { return m_Enabled; }

    void Write(LogLevel level, std::string_view line);
    void Info(std::string_view line) { Write(LogLevel::Info, line); }
    void Warning(std::string_view line) { Write(LogLevel::Warning, line); }
    void Error(std::string_view line) { Write(LogLevel::Error, line); }

    // A sink writing to `log` (Log, Warning and Error entries). The log must outlive it.
    static Sink EngineLogSink(EngineLog& log);

private:
    Sink m_Sink;
    bool m_Enabled = true;
};

} // namespace velmor::platform::lua
