/*
 * Turns texts such as login.p99<50ms into a key, a statistic, a comparison and a limit, and judges
 * them against a report's figures. A threshold states what has to hold, so it counts as crossed
 * when its comparison is false. CheckThresholds needs only the scripts: it parses the texts and
 * looks their keys up among the string literals of the Lua sources. EvaluateThresholds parses the
 * texts again and needs a ShardReport. Time limits are held in seconds, as the measured times are,
 * and outcomes print them in milliseconds.
 */
#include "Threshold.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ShardReport.h"

namespace velmor::player {

namespace {

// These bounds cover all folders of one MarkableKeys call together; going past them gives up the
// scan instead of judging keys from part of the sources.
constexpr size_t kMaxScannedFiles = 2000, kMaxScannedEntries = 20000;
constexpr uintmax_t kMaxScannedBytes = 16u << 20;

std::string Trim(std::string s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool ParseDouble(const std::string& text, double& out) {
    // The whole text has to be one finite number: "50x", "inf" and "nan" are refused. `out` may
    // already have changed when the result is false.
    if (text.empty() || text.front() == '+') return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// "50ms" -> 0.05 seconds; a bare number is milliseconds.
bool ParseTime(const std::string& text, double& seconds) {
    // The number must touch its unit: 2s gives 2 and 250us gives 0.00025, but "50 ms" fails
    // because ParseDouble refuses the trailing blank.
    const std::pair<const char*, double> units[]{{"us", 1e-6}, {"ms", 1e-3}, {"s", 1.0}};
    for (auto [unit, scale] : units) {
        const std::string u(unit);
        if (text.size() > u.size() && text.ends_with(u) && ParseDouble(text.substr(0, text.size() - u.size()), seconds)) {
            seconds *= scale;
            return seconds >= 0;
        }
    }
    if (!ParseDouble(text, seconds)) return false;
    seconds *= 1e-3;
    return seconds >= 0;
}

bool Holds(Threshold::Op op, double value, double limit) {
    switch (op) {
    case Threshold::Op::Less: return value < limit;
    case Threshold::Op::LessOrEqual: return value <= limit;
    case Threshold::Op::Greater: return value > limit;
    case Threshold::Op::GreaterOrEqual: return value >= limit;
    }
    return false;
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Adds the string literals of a Lua text to `keys`; false when a Bot.Begin call's key is not
// a literal.
bool ScanLiterals(const std::string& text, std::set<std::string>& keys) {
    bool literalKeys = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            // Stopping at a line end as well keeps an unclosed quote from swallowing the lines
            // after it.
            const size_t end = text.find_first_of(std::string(1, c) + "\n", i + 1);
            if (end == std::string::npos) break;
            keys.insert(text.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '-' && text.compare(i, 2, "--") == 0) {
            i = text.find('\n', i); // a comment
            // Without this break, ++i would wrap npos to 0 and the scan would start over without
            // end.
            if (i == std::string::npos) break;
        } else if (c == 'B' && text.compare(i, 9, "Bot.Begin") == 0) {
            // Both Lua call forms pass, Bot.Begin("x") and Bot.Begin "x"; a variable as the
            // argument does not. The literal itself is collected when the loop reaches its quote.
            size_t at = text.find_first_not_of(" \t", i + 9);
            if (at != std::string::npos && text[at] == '(') at = text.find_first_not_of(" \t", at + 1);
            if (at == std::string::npos || (text[at] != '"' && text[at] != '\'')) literalKeys = false;
            i += 8;
        }
    }
    return literalKeys;
}

} // namespace

Threshold ParseThreshold(const std::string& given) {
    const auto bad = [&](const std::string& why) { return ThresholdError("--threshold '" + given + "': " + why); };
    Threshold t;
    t.text = given;
    const size_t opAt = given.find_first_of("<>");
    if (opAt == std::string::npos) throw bad("needs a comparison such as login.p99<50ms");
    const bool orEqual = opAt + 1 < given.size() && given[opAt + 1] == '=';
    t.op = given[opAt] == '<' ? (orEqual ? Threshold::Op::LessOrEqual : Threshold::Op::Less)
                              : (orEqual ? Threshold::Op::GreaterOrEqual : Threshold::Op::Greater);
    const std::string left = Trim(given.substr(0, opAt));
    const std::string right = Trim(given.substr(opAt + (orEqual ? 2 : 1)));
    // Keys may hold dots and percentiles a fraction (api.login.p99.9): the stat is the
    // shortest ending after a dot that names one, else the part after the last dot.
    size_t dot = left.rfind('.');
    // In api.login.p99.9 the ending "9" names no stat but the longer "p99.9" does, so the key is
    // api.login. If no ending matches, `dot` stays at the last one and the checks below report
    // that part. The loop stops at position 0, where at - 1 would wrap.
    for (size_t at = dot; at != std::string::npos && at > 0; at = left.rfind('.', at - 1)) {
        const std::string s = left.substr(at + 1);
        double p = 0;
        if (s == "max" || s == "mean" || s == "count" || s == "unended" || s == "rate" || (s.size() > 1 && s[0] == 'p' && ParseDouble(s.substr(1), p))) {
            dot = at;
            break;
        }
    }
    if (dot == std::string::npos || dot == 0 || dot + 1 == left.size()) throw bad("the figure must be KEY.STAT, such as login.p99");
    t.key = left.substr(0, dot);
    std::string stat = left.substr(dot + 1);
    // `errors` is a reserved key for failed bots, so a script's own key of that name cannot be
    // given a time limit.
    if (t.key == "errors") {
        if (stat == "rate") {
            double share = 0;
            const bool percent = right.ends_with("%");
            // The range is checked in the form given, then a percentage is stored as a share: 1%
            // and 0.01 both become 0.01, while a bare 5 is refused.
            if (!ParseDouble(percent ? right.substr(0, right.size() - 1) : right, share) || share < 0 || share > (percent ? 100 : 1))
                throw bad("an error rate is a share from 0 to 1, or a percentage such as 1%, not '" + right + "'");
            t.limit = percent ? share / 100 : share;
        } else if (stat == "count") {
            if (!ParseDouble(right, t.limit) || t.limit < 0 || t.limit != std::floor(t.limit))
                throw bad("a count is a whole number, not '" + right + "'");
        } else {
            throw bad("errors has rate and count, not '" + stat + "'");
        }
        t.stat = stat;
        return t;
    }
    if (stat == "count" || stat == "unended") {
        if (!ParseDouble(right, t.limit) || t.limit < 0 || t.limit != std::floor(t.limit))
            throw bad("a count is a whole number, not '" + right + "'");
    } else {
        if (stat.size() > 1 && stat[0] == 'p') {
            if (!ParseDouble(stat.substr(1), t.percentile) || t.percentile <= 0 || t.percentile > 100)
                throw bad("a percentile is p followed by a number above 0 up to 100, such as p99, not '" + stat + "'");
            // The number now lives in t.percentile, so p99.9 is kept as stat "p" with percentile
            // 99.9.
            stat = "p";
        } else if (stat != "max" && stat != "mean") {
            throw bad("the figure '" + stat + "' is none of pNN, max, mean, count, unended");
        }
        if (!ParseTime(right, t.limit)) throw bad("a time is a number with us, ms or s, such as 50ms, not '" + right + "'");
    }
    t.stat = stat;
    return t;
}

std::vector<ThresholdOutcome> EvaluateThresholds(const std::vector<std::string>& thresholds, const ShardReport& report) {
    std::vector<ThresholdOutcome> out;
    for (const auto& text : thresholds) {
        const Threshold t = ParseThreshold(text);
        ThresholdOutcome o;
        o.threshold = text;
        double value = 0;
        if (t.key == "errors") {
            // With no bots the rate is 0, which avoids dividing by zero; 3 failed of 200 gives
            // 0.015, shown as "1.50% failed".
            value = t.stat == "count" ? report.failed : (report.bots ? static_cast<double>(report.failed) / report.bots : 0);
            o.value = t.stat == "count" ? fmt::format("{} failed", report.failed) : fmt::format("{:.2f}% failed", value * 100);
            o.crossed = !Holds(t.op, value, t.limit);
        } else {
            const auto it = report.keys.find(t.key);
            const KeyLatency none;
            const KeyLatency& k = it == report.keys.end() ? none : it->second;
            if (t.stat == "count" || t.stat == "unended") {
                value = static_cast<double>(t.stat == "count" ? k.latency.Samples() : k.unended);
                o.value = fmt::format("{} {}", value, t.stat == "count" ? "pairs" : "never ended");
                o.crossed = !Holds(t.op, value, t.limit);
            } else if (k.latency.Samples() == 0) {
                // Without samples there is no time to compare, so the threshold is crossed
                // whatever its operator.
                o.value = "no pairs";
                o.crossed = true;
            } else {
                // For login.p99<50ms and a measured 0.0512 s, 0.0512 < 0.05 is false: the outcome
                // is crossed, with the value "p99 51.20 ms".
                value = t.stat == "p" ? k.latency.Percentile(t.percentile) : t.stat == "max" ? k.latency.Max() : k.latency.Mean();
                o.value = fmt::format("{} {:.2f} ms", t.stat == "p" ? "p" + fmt::format("{:g}", t.percentile) : t.stat, value * 1e3);
                o.crossed = !Holds(t.op, value, t.limit);
            }
        }
        out.push_back(std::move(o));
    }
    return out;
}

std::optional<std::set<std::string>> MarkableKeys(const std::vector<std::string>& scripts) {
    namespace fs = std::filesystem;
    // A returned nullopt means the keys cannot be listed, because of the bounds or a Bot.Begin key
    // that is no literal. An empty set differs: it says that no literal was found.
    std::set<std::string> keys, folders;
    std::set<fs::path> files;
    for (const auto& s : scripts) {
        files.insert(fs::weakly_canonical(s));
        folders.insert(fs::absolute(s).parent_path().string());
    }
    // Modules the scripts require lie in their folders: read those too, within bounds.
    uintmax_t bytes = 0;
    size_t entries = 0;
    for (const auto& folder : folders) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
             it.increment(ec)) {
            // Too much to read (a script in a home or temporary folder): any key.
            if (++entries > kMaxScannedEntries || files.size() >= kMaxScannedFiles || bytes > kMaxScannedBytes) return std::nullopt;
            // Kept apart from `ec`, which ends the walk: trouble with one file must not stop the
            // folder.
            std::error_code fileError;
            if (it->path().extension() == ".lua" && it->is_regular_file(fileError)) {
                bytes += it->file_size(fileError);
                files.insert(it->path());
            }
        }
    }
    for (const auto& f : files)
        if (!ScanLiterals(ReadAll(f), keys)) return std::nullopt;
    return keys;
}

// All texts are parsed before the scan, so a malformed one throws even when MarkableKeys gives up;
// in that case the keys pass unchecked. `errors` needs no mark, since its figures come from the
// report's failure count.
void CheckThresholds(const std::vector<std::string>& thresholds, const std::vector<std::string>& scripts) {
    if (thresholds.empty()) return;
    std::vector<Threshold> parsed;
    for (const auto& t : thresholds) parsed.push_back(ParseThreshold(t));
    const auto keys = MarkableKeys(scripts);
    if (!keys) return;
    for (const auto& t : parsed)
        if (t.key != "errors" && !keys->count(t.key))
            throw ThresholdError("--threshold '" + t.text + "': no script marks the key '" + t.key + "' (Bot.Begin(\"" + t.key + "\"))");
}

} // namespace velmor::player
