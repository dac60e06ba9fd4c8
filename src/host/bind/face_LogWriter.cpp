// LogWriter (global table): Init, OnLog, LuaPrint, CompressLog and New. OnLog takes the
// log kind as its number (Log 0, Warning 1, Error 2, Assert 3, Exception 4).
#include <stdexcept>

#include "host/diagnostics/LogWriter.h"
#include "host/bind/Bindings.h"

namespace velmor {

namespace lua = platform::lua;

void BindLogWriter(lua::Registry& r) {
    r.Class<LogWriter>("", "LogWriter")
        .Method("Init", &LogWriter::Init)
        .Method("OnLog",
                [](const std::string& condition, const std::string& stackTrace, int type) {
                    if (type < 0 || type > int(platform::LogType::Exception))
                        throw std::invalid_argument("LogWriter.OnLog: no log kind " + std::to_string(type));
                    LogWriter::OnLog(condition, stackTrace, static_cast<platform::LogType>(type));
                })
        .Method("LuaPrint", &LogWriter::LuaPrint)
        .Method("CompressLog", &LogWriter::CompressLog)
        .Constructor<>();
}

} // namespace velmor
