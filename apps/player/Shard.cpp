/*
 * Works out which part of a swarm's bots this process runs and when a run is to start.
 * ResolveShard takes the shard from the first source present: --shard, a Slurm array task, a job
 * completion index, or else --shard-count alone. Checked validates the result of each source, and
 * ShardBots relies on that when it divides by the count. ParseStartTime stands apart and turns the
 * start argument into a clock time.
 */
#include "Shard.h"

#include <cmath>
#include <ctime>

namespace velmor::player {

namespace {

// A whole number from `text`, or ShardError naming `what`.
long ParseWhole(const std::string& text, const std::string& what) {
    size_t used = 0;
    long value = 0;
    try {
        value = std::stol(text, &used);
    } catch (const std::exception&) {
        // No digits and a number too large for long end in the same error below.
        used = 0;
    }
    // stol stops at the first character it cannot use, so "3x" parses as 3 with one character
    // used; comparing with the length refuses it.
    if (used == 0 || used != text.size()) throw ShardError(what + " must be a whole number, not '" + text + "'");
    return value;
}

// The bounds also guarantee that both numbers fit the int fields they are cast to.
Shard Checked(long index, long count, const std::string& source) {
    if (count < 1 || count > 1000000) throw ShardError(source + ": the shard count must be 1 or more, not " + std::to_string(count));
    if (index < 0 || index >= count)
        throw ShardError(source + ": shard index " + std::to_string(index) + " is outside 0.." + std::to_string(count - 1));
    return Shard{static_cast<int>(index), static_cast<int>(count)};
}

} // namespace

// Each edge is computed from the shard index alone, so neighbours share it and no bot is lost or
// run twice. 10 bots in 3 shards give the edges 0, 3, 6 and 10; with more shards than bots some
// ranges are empty. The product is formed in long long so that it cannot overflow int.
BotRange ShardBots(int bots, Shard shard) {
    const auto at = [&](int i) { return static_cast<int>(static_cast<long long>(i) * bots / shard.count); };
    return BotRange{at(shard.index), at(shard.index + 1)};
}

Shard ResolveShard(const std::string& shardArg, std::optional<int> shardCount, const EnvLookup& env) {
    // An explicit --shard wins, and the environment is then not looked at.
    if (!shardArg.empty()) {
        const auto slash = shardArg.find('/');
        if (slash == std::string::npos) throw ShardError("--shard must be INDEX/COUNT (0-based index), not '" + shardArg + "'");
        const long index = ParseWhole(shardArg.substr(0, slash), "--shard's index");
        const long count = ParseWhole(shardArg.substr(slash + 1), "--shard's count");
        // Giving the count twice is fine as long as both agree.
        if (shardCount && *shardCount != count)
            throw ShardError("--shard " + shardArg + " and --shard-count " + std::to_string(*shardCount) + " disagree");
        return Checked(index, count, "--shard " + shardArg);
    }
    if (const char* id = env("SLURM_ARRAY_TASK_ID")) {
        const char* countText = env("SLURM_ARRAY_TASK_COUNT");
        if (!countText) throw ShardError("SLURM_ARRAY_TASK_ID is set but SLURM_ARRAY_TASK_COUNT is not");
        long index = ParseWhole(id, "SLURM_ARRAY_TASK_ID");
        // Array ids need not begin at 0: with ids 1 to 4 the minimum is 1, so task 4 becomes index
        // 3 of 4.
        if (const char* min = env("SLURM_ARRAY_TASK_MIN")) index -= ParseWhole(min, "SLURM_ARRAY_TASK_MIN");
        const long count = ParseWhole(countText, "SLURM_ARRAY_TASK_COUNT");
        if (shardCount && *shardCount != count)
            throw ShardError("SLURM_ARRAY_TASK_COUNT " + std::to_string(count) + " and --shard-count " +
                             std::to_string(*shardCount) + " disagree");
        return Checked(index, count, "the Slurm array task");
    }
    if (const char* id = env("JOB_COMPLETION_INDEX")) {
        // This variable carries only the index, so the total has to come from the command line.
        if (!shardCount) throw ShardError("JOB_COMPLETION_INDEX is set: give the job's completions as --shard-count");
        return Checked(ParseWhole(id, "JOB_COMPLETION_INDEX"), *shardCount, "JOB_COMPLETION_INDEX");
    }
    // With no source for an index this is shard 0, and without a count it is the only shard and
    // covers every bot.
    return Checked(0, shardCount.value_or(1), "--shard-count");
}

std::chrono::system_clock::time_point ParseStartTime(const std::string& text) {
    const auto bad = [&] {
        return ShardError("--start-at must be a UTC time such as 2026-12-23T17:00:00Z, or @SECONDS since 1970, not '" + text + "'");
    };
    using namespace std::chrono;
    if (!text.empty() && text[0] == '@') {
        size_t used = 0;
        double seconds = 0;
        try {
            seconds = std::stod(text.substr(1), &used);
        } catch (const std::exception&) {
            throw bad();
        }
        // used does not include the "@", hence the + 1. stod also accepts "inf" and "nan", which
        // are refused here.
        if (used + 1 != text.size() || !std::isfinite(seconds) || seconds < 0) throw bad();
        return system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(seconds)));
    }
    std::tm tm{};
    int consumed = 0;
    // %n stores the characters read without adding to the result of 6. Requiring 19 enforces
    // full-width fields: "2026-1-2T03:04:05" has only 17 and is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                    &tm.tm_sec, &consumed) != 6 || consumed != 19)
        throw bad();
    if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60)
        throw bad();
    // tm counts years from 1900 and months from 0, so this must come after the range checks on the
    // calendar values.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    std::string rest = text.substr(19);
    double fraction = 0;
    if (!rest.empty() && rest[0] == '.') {
        size_t digits = 1;
        while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
        // A lone dot without digits is not a fraction.
        if (digits == 1) throw bad();
        fraction = std::stod("0" + rest.substr(0, digits));
        rest = rest.substr(digits);
    }
    long offset = 0; // seconds east of UTC
    if (rest == "Z") {
    } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':' && std::isdigit(static_cast<unsigned char>(rest[1])) &&
               std::isdigit(static_cast<unsigned char>(rest[2])) && std::isdigit(static_cast<unsigned char>(rest[4])) &&
               std::isdigit(static_cast<unsigned char>(rest[5]))) {
        // "+02:00" gives 7200 and "-01:30" gives -5400.
        offset = (std::stol(rest.substr(1, 2)) * 3600 + std::stol(rest.substr(4, 2)) * 60) * (rest[0] == '-' ? -1 : 1);
    } else {
        throw bad();
    }
    // timegm reads the fields as UTC whatever the machine's time zone. Subtracting the offset
    // turns local time into UTC: 17:00:00+02:00 becomes 15:00:00Z.
    const time_t utc = timegm(&tm) - offset;
    return system_clock::from_time_t(utc) + duration_cast<system_clock::duration>(duration<double>(fraction));
}

} // namespace velmor::player
