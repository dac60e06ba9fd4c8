/*
 * Hands lines to one replaceable sink while logging is enabled; both sinks here translate the
 * level to the engine's log type.
 */
#include "platform/lua/Logger.h"

#include <cstdio>

#include "platform/log/EngineLog.h"

namespace velmor::platform::lua {

namespace {
LogType ToLogType(LogLevel level) {
    switch (level) {
    case LogLevel::Info: return LogType::Log;
    case LogLevel::Warning: return LogType::Warning;
    case LogLevel::Error: return LogType::Error;
    }
    // Reached only by a value outside the enumeration.
    return LogType::Log;
}

void DefaultSink(LogLevel level, const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", LogTypeName(ToLogType(level)), line.c_str());
}
} // namespace

Logger::Logger() : m_Sink(DefaultSink) {}

// Keeps m_Sink callable, since Write calls it unchecked and an empty std::function would throw.
void Logger::SetSink(Sink sink) { m_Sink = sink ? std::move(sink) : Sink(DefaultSink); }

void Logger::Write(LogLevel level, std::string_view line) {
    if (!m_Enabled) return;
    m_Sink(level, std::string(line));
}

// Captures the log by reference, so copies of the sink share it.
Logger::Sink Logger::EngineLogSink(EngineLog& log) {
    return [&log](LogLevel level, const std::string& line) { log.Write(ToLogType(level), line); };
}

} // namespace velmor::platform::lua
