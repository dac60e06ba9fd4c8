#include "host/diagnostics/LogEntryFormat.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace velmor {

LocalTimestamp NowLocal() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
            int(ms < 0 ? ms + 1000 : ms)};
}

std::string LogTimestampText(const LocalTimestamp& t) {
    // Hours 0 and 12 both show as 12, and 14 shows as 02.
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, hour12, t.minute,
                  t.second, t.millisecond);
    return buf;
}

std::string LogEntryText(const LocalTimestamp& t, std::string_view kind, std::string_view message,
                         const std::string* stackTrace) {
    std::string out = LogTimestampText(t);
    AppendLogEntryBody(out, kind, message, stackTrace);
    return out;
}

void AppendLogEntryBody(std::string& out, std::string_view kind, std::string_view message,
                        const std::string* stackTrace) {
    // The fixed characters number five at most (tab, colon, space, two newlines), so this one
    // reservation covers the whole body.
    out.reserve(out.size() + kind.size() + message.size() + (stackTrace ? stackTrace->size() : 0) + 6);
    out += '\t';
    out += kind;
    out += ": ";
    out += message;
    out += '\n';
    if (stackTrace) {
        out += *stackTrace;
        out += '\n';
    }
}

int64_t LogClock::AppendNow(std::string& out) {
    using namespace std::chrono;
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    const auto second = time_point_cast<seconds>(now) > now ? time_point_cast<seconds>(now) - 1s
                                                            : time_point_cast<seconds>(now);
    const int ms = int((now - second).count());
    const std::time_t t = system_clock::to_time_t(second);
    if (!m_Valid || t != m_Second) {
        std::tm local{};
        localtime_r(&t, &local);
        m_Prefix = LogTimestampText({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                     local.tm_min, local.tm_sec, 0});
        m_Prefix.resize(m_Prefix.size() - 3); // the milliseconds are the entry's own
        m_Second = t;
        m_Valid = true;
    }
    out += m_Prefix;
    const char digits[3] = {char('0' + ms / 100), char('0' + ms / 10 % 10), char('0' + ms % 10)};
    out.append(digits, 3);
    return int64_t(now.time_since_epoch().count());
}

} // namespace velmor
