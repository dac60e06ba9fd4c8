#pragma once
// The text of one log-file entry:
//   "yyyy/MM/dd hh:mm:ss.fff" "\t" kind ": " message "\n" [stack trace "\n"]
// with the hour on the 12-hour clock (01 to 12) and no AM/PM marker. Script lines have an
// empty kind; the stack trace is present for engine errors and exceptions only.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace velmor {

struct LocalTimestamp {
    int year = 1970, month = 1, day = 1; // month 1-12
    int hour = 0, minute = 0, second = 0; // hour 0-23
    int millisecond = 0;
};

// The current local time, to the millisecond.
LocalTimestamp NowLocal();

// "2024/03/03 02:05:09.007" for 14:05:09.007 on 3 March 2024.
std::string LogTimestampText(const LocalTimestamp& t);

// `stackTrace` null: no stack-trace line.
std::string LogEntryText(const LocalTimestamp& t, std::string_view kind, std::string_view message,
                         const std::string* stackTrace);

// Appends the entry after the time stamp: "\t" kind ": " message "\n" [stack trace "\n"].
void AppendLogEntryBody(std::string& out, std::string_view kind, std::string_view message,
                        const std::string* stackTrace);

// The current local time stamp for one entry after another: the local date and time down to
// the second is worked out once per second, only the milliseconds for every entry.
class LogClock {
public:
    // Appends "yyyy/MM/dd hh:mm:ss.fff" for now to `out`; returns now in milliseconds since
    // the epoch, for a caller that keeps time by its entries.
    int64_t AppendNow(std::string& out);

private:
    std::time_t m_Second = 0;
    bool m_Valid = false;
    std::string m_Prefix; // "yyyy/MM/dd hh:mm:ss." of m_Second
};

} // namespace velmor
