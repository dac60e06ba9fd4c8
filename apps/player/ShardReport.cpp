/*
 * Collects the figures of one shard, stores them as JSON and joins stored reports into one. A
 * report starts from Of and grows through AddBot, AddLatencies and AddPart, and Write saves it.
 * Load reads a file back, Merge joins it to the reports of other shards, and MissingShards and
 * Summary read the joined state. Load refuses a file unless passed plus failed is bots, the group
 * counts sum to failed and stored per-key samples sum to the overall ones, so code that adds to
 * one side must add to the other.
 */
#include "ShardReport.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/io/Files.h"

namespace velmor::player {

namespace {
constexpr const char* kFormat = "velmor-swarm-report";
// Load accepts this number alone. A field added without a new number has to be optional in Load,
// or reports already written stop loading.
constexpr int kVersion = 1;

// Folds `from` into the group of this message: count 2 with example bot 7 and count 1 with example
// bot 3 give count 3 and bot 3's tag and traceback.
void AddGroup(std::map<std::string, FailureGroup>& groups, const std::string& message, const FailureGroup& from) {
    // operator[] makes a missing group with count 0 and exampleIndex 0. The count test below lets
    // the first example in, since no index from 0 up is less than that 0.
    FailureGroup& g = groups[message];
    // The example is the lowest-numbered bot's, whatever the order of merging.
    if (g.count == 0 || from.exampleIndex < g.exampleIndex) {
        g.exampleIndex = from.exampleIndex;
        g.exampleTag = from.exampleTag;
        g.traceback = from.traceback;
    }
    g.count += from.count;
}

void SortFailures(std::vector<BotFailure>& failures) {
    std::sort(failures.begin(), failures.end(), [](auto& a, auto& b) { return a.index < b.index; });
}

KeySummary KeyFigures(const std::string& key, const KeyLatency& k) {
    return {key, k.latency.Samples(), k.unended, k.latency.Percentile(50), k.latency.Percentile(90), k.latency.Percentile(99),
            k.latency.Max()};
}
} // namespace

ShardReport ShardReport::Of(std::string swarmId, int swarmBots, int shardCount, int shard) {
    ShardReport r;
    r.swarmId = std::move(swarmId);
    r.swarmBots = swarmBots;
    r.shardCount = shardCount;
    r.shards = {shard};
    return r;
}

void ShardReport::AddBot(const BotResult& b) {
    ++bots;
    if (b.Passed()) ++passed;
    else {
        ++failed;
        // A failed bot without a reason gets one such as "exit 3". The failure and its group share
        // this text, which lets Load rebuild groups from the failures alone.
        const std::string reason = b.reason.empty() ? "exit " + std::to_string(b.exitCode) : b.reason;
        failures.push_back({b.index, b.tag, reason});
        AddGroup(failureGroups, reason, FailureGroup{1, b.index, b.tag, b.traceback});
    }
    sent += b.sent;
    received += b.received;
    if (!b.scenario.empty()) {
        ScenarioCount& s = scenarios[b.scenario];
        ++s.bots;
        s.failed += b.Passed() ? 0 : 1;
    }
}

void ShardReport::AddLatencies(const KeyLatencies& measured) {
    for (const auto& [key, k] : measured) {
        // Both histograms take the same pairs in step, because Load compares the sum of the
        // per-key samples with the overall count.
        keys[key].Merge(k);
        latency.Merge(k.latency);
    }
}

// Adds up the figures but leaves the swarm's identity and `shards` alone. Nothing here notices a
// part given twice, so the caller must add each one once.
void ShardReport::AddPart(const ShardReport& o) {
    bots += o.bots;
    passed += o.passed;
    failed += o.failed;
    failures.insert(failures.end(), o.failures.begin(), o.failures.end());
    SortFailures(failures);
    for (const auto& [message, g] : o.failureGroups) AddGroup(failureGroups, message, g);
    sent += o.sent;
    received += o.received;
    // Merged on its own and not summed from the keys, because a report loaded from an older file
    // can have overall pairs but no keys.
    latency.Merge(o.latency);
    for (const auto& [key, k] : o.keys) keys[key].Merge(k);
    series.Merge(o.series);
    for (const auto& [script, s] : o.scenarios) {
        scenarios[script].bots += s.bots;
        scenarios[script].failed += s.failed;
    }
    for (const auto& t : o.thresholds)
        if (std::find(thresholds.begin(), thresholds.end(), t) == thresholds.end()) thresholds.push_back(t);
    // Shards count as running side by side, so 60 s and 75 s give 75 s, not 135 s. Summary divides
    // the summed messages by this time.
    wallSeconds = std::max(wallSeconds, o.wallSeconds);
    peakMemoryBytes = std::max(peakMemoryBytes, o.peakMemoryBytes);
}

void ShardReport::Merge(const ShardReport& o) {
    // The checks come before the first change, so a ReportError from them leaves this report as it
    // was.
    if (o.swarmId != swarmId || o.swarmBots != swarmBots || o.shardCount != shardCount)
        throw ReportError(fmt::format("it is of another swarm (id {}, {} bots in {} shards; not {}, {} bots in {} shards)", o.swarmId,
                                      o.swarmBots, o.shardCount, swarmId, swarmBots, shardCount));
    for (int s : o.shards)
        if (std::find(shards.begin(), shards.end(), s) != shards.end())
            throw ReportError(fmt::format("shard {} is in it and in an earlier report", s));
    shards.insert(shards.end(), o.shards.begin(), o.shards.end());
    // MissingShards does a binary search on this list and needs it ascending, whatever the order
    // of merging.
    std::sort(shards.begin(), shards.end());
    AddPart(o);
}

// With 4 shards and reports of 0 and 2 this gives 1 and 3; an empty result means that no shard is
// missing.
std::vector<int> ShardReport::MissingShards() const {
    std::vector<int> missing;
    for (int i = 0; i < shardCount; ++i)
        if (!std::binary_search(shards.begin(), shards.end(), i)) missing.push_back(i);
    return missing;
}

SwarmSummary ShardReport::Summary() const {
    SwarmSummary s;
    s.bots = bots;
    s.passed = passed;
    s.failed = failed;
    s.wallSeconds = wallSeconds;
    s.sent = sent;
    s.received = received;
    if (wallSeconds > 0) {
        s.sentPerSecond = static_cast<double>(sent) / wallSeconds;
        s.receivedPerSecond = static_cast<double>(received) / wallSeconds;
    }
    s.latencySamples = latency.Samples();
    s.p50 = latency.Percentile(50);
    s.p90 = latency.Percentile(90);
    s.p99 = latency.Percentile(99);
    s.max = latency.Max();
    for (const auto& [key, k] : keys) s.keys.push_back(KeyFigures(key, k));
    for (const auto& f : failures) s.failures.push_back(f.tag + ": " + f.reason);
    for (const auto& [message, g] : failureGroups) s.failureGroups.push_back({message, g.count, g.exampleTag, g.traceback});
    // Largest group first. The map yields messages in sorted order and the stable sort keeps it
    // among equal counts: a=2, b=5, c=2 becomes b, a, c.
    std::stable_sort(s.failureGroups.begin(), s.failureGroups.end(), [](auto& a, auto& b) { return a.count > b.count; });
    for (const auto& [script, c] : scenarios) s.scenarios.push_back({script, c.bots, c.failed});
    return s;
}

nlohmann::json ShardReport::ToJson() const {
    nlohmann::json failuresJson = nlohmann::json::array();
    for (const auto& f : failures) failuresJson.push_back({{"index", f.index}, {"tag", f.tag}, {"reason", f.reason}});
    nlohmann::json groups = nlohmann::json::array();
    for (const auto& [message, g] : failureGroups)
        groups.push_back({{"message", message}, {"count", g.count}, {"example", {{"index", g.exampleIndex}, {"tag", g.exampleTag}}},
                          {"traceback", g.traceback}});
    nlohmann::json keysJson = nlohmann::json::object();
    for (const auto& [key, k] : keys) keysJson[key] = {{"unended", k.unended}, {"latency_seconds", k.latency.ToJson()}};
    nlohmann::json scenariosJson = nlohmann::json::object();
    for (const auto& [script, c] : scenarios) scenariosJson[script] = {{"bots", c.bots}, {"failed", c.failed}};
    return {{"format", kFormat},
            {"version", kVersion},
            {"swarm_id", swarmId},
            {"swarm_bots", swarmBots},
            {"shard_count", shardCount},
            {"shards", shards},
            {"bots", bots},
            {"passed", passed},
            {"failed", failed},
            {"failures", failuresJson},
            {"failure_groups", groups},
            {"messages", {{"sent", sent}, {"received", received}}},
            {"latency_seconds", latency.ToJson()},
            {"keys", keysJson},
            {"series", series.ToJson()},
            {"scenarios", scenariosJson},
            {"thresholds", thresholds},
            {"wall_seconds", wallSeconds},
            {"peak_memory_bytes", peakMemoryBytes}};
}

ShardReport ShardReport::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ReportError(path + ": cannot read the report");
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::exception& e) { // a syntax error, or a number past a double
        throw ReportError(path + ": not a whole report (truncated or not JSON: " + e.what() + ")");
    }
    if (!j.is_object() || j.value("format", "") != kFormat) throw ReportError(path + ": not a swarm report");
    if (j.value("version", 0) != kVersion) throw ReportError(path + ": a swarm report of another version");
    try {
        // Filled locally and returned only after the checks at the end. at() throws on a missing
        // field, which the last handler turns into a ReportError.
        ShardReport r;
        r.swarmId = j.at("swarm_id").get<std::string>();
        r.swarmBots = j.at("swarm_bots").get<int>();
        r.shardCount = j.at("shard_count").get<int>();
        r.shards = j.at("shards").get<std::vector<int>>();
        r.bots = j.at("bots").get<int>();
        r.passed = j.at("passed").get<int>();
        r.failed = j.at("failed").get<int>();
        for (const auto& f : j.at("failures"))
            r.failures.push_back({f.at("index").get<int>(), f.at("tag").get<std::string>(), f.at("reason").get<std::string>()});
        r.sent = j.at("messages").at("sent").get<uint64_t>();
        r.received = j.at("messages").at("received").get<uint64_t>();
        r.latency = LatencyHistogram::FromJson(j.at("latency_seconds"));
        r.wallSeconds = j.at("wall_seconds").get<double>();
        r.peakMemoryBytes = j.at("peak_memory_bytes").get<uint64_t>();
        // Reports written before keys, groups and series were kept have none of them.
        int grouped = 0;
        // `none` is a named object because the references below may bind to it, and it must
        // outlive the loops over them.
        const nlohmann::json none = nlohmann::json::object(), groupsJson = j.value("failure_groups", nlohmann::json::array());
        const nlohmann::json& keysJson = j.contains("keys") ? j.at("keys") : none;
        const nlohmann::json& scenariosJson = j.contains("scenarios") ? j.at("scenarios") : none;
        for (const auto& g : groupsJson) {
            const FailureGroup group{g.at("count").get<int>(), g.at("example").at("index").get<int>(),
                                     g.at("example").at("tag").get<std::string>(), g.at("traceback").get<std::string>()};
            // AddGroup takes a count of 0 for a new group, and a negative count could cancel out
            // another in the sum checked below.
            if (group.count < 1) throw ReportError("a failure group counts no bot");
            grouped += group.count;
            AddGroup(r.failureGroups, g.at("message").get<std::string>(), group);
        }
        // Without stored groups each failure is grouped by its reason, with no traceback. Counting
        // them here keeps `grouped` equal to the number of failures for the check below.
        if (!j.contains("failure_groups"))
            for (const auto& f : r.failures) AddGroup(r.failureGroups, f.reason, FailureGroup{1, f.index, f.tag, ""}), ++grouped;
        uint64_t keyed = 0;
        for (const auto& [key, k] : keysJson.items()) {
            KeyLatency& to = r.keys[key];
            to.latency = LatencyHistogram::FromJson(k.at("latency_seconds"));
            to.unended = k.at("unended").get<uint64_t>();
            keyed += to.latency.Samples();
        }
        if (j.contains("series")) r.series = TimeSeries::FromJson(j.at("series"));
        for (const auto& [script, c] : scenariosJson.items())
            r.scenarios[script] = {c.at("bots").get<int>(), c.at("failed").get<int>()};
        r.thresholds = j.value("thresholds", std::vector<std::string>{});
        // Sorting comes first because the range and duplicate tests below rely on it. With a shard
        // count of 4, both {0, 4} and {1, 1} are refused.
        std::sort(r.shards.begin(), r.shards.end());
        if (r.shardCount < 1 || r.shards.empty() || r.shards.front() < 0 || r.shards.back() >= r.shardCount ||
            std::adjacent_find(r.shards.begin(), r.shards.end()) != r.shards.end())
            throw ReportError("its shard indices do not fit its shard count");
        // failed needs no sign test of its own: a negative value cast to size_t becomes huge and
        // cannot match the number of failures.
        if (r.passed + r.failed != r.bots || r.passed < 0 || static_cast<size_t>(r.failed) != r.failures.size() || grouped != r.failed)
            throw ReportError("its bot counts do not add up");
        // Skipped for a report without keys, where `keyed` stays 0 even if pairs were counted.
        if (j.contains("keys") && keyed != r.latency.Samples()) throw ReportError("its keys' pairs do not add up to its pairs");
        return r;
    } catch (const ReportError& e) {
        // Must stand before the general handler, which would also catch a ReportError and call it
        // a missing or wrong field.
        throw ReportError(path + ": " + e.what());
    } catch (const std::exception& e) {
        throw ReportError(path + ": a swarm report with a missing or wrong field (" + std::string(e.what()) + ")");
    }
}

void ShardReport::Write(const std::string& path) const {
    // Through a fresh temporary beside it, renamed over it (platform/io): never half a report,
    // never through a link planted at FILE.part.
    try {
        platform::files::WriteText(path, ToJson().dump(2) + "\n");
    } catch (const platform::FileError& e) {
        throw ReportError(path + ": cannot write the report (" + e.what() + ")");
    }
}

// All shards must pass the same values in the same order, or Merge takes their reports for another
// swarm's. The shard's own index is therefore not among them.
std::string SwarmIdOf(const std::string& scriptBytes, const std::vector<std::string>& scriptArgs, int bots, int shardCount,
                      const std::string& name) {
    // FNV-1a, 64 bits, over the parts with a separator between them.
    uint64_t h = 14695981039346656037ull;
    auto add = [&h](const std::string& part) {
        // As a signed char, a byte above 127 would sign-extend and change the upper bits of the
        // hash too.
        for (unsigned char c : part) h = (h ^ c) * 1099511628211ull;
        // Ends each part, so that the arguments "ab", "c" and "a", "bc" feed different byte
        // sequences into the hash.
        h = (h ^ 0xffu) * 1099511628211ull;
    };
    add(scriptBytes);
    for (const auto& a : scriptArgs) add(a);
    add(std::to_string(bots));
    add(std::to_string(shardCount));
    add(name);
    return fmt::format("{:016x}", h);
}

uint64_t PeakMemoryBytes() {
    rusage usage{};
    // RUSAGE_SELF leaves child processes out; a worker's own peak can come in through a part given
    // to AddPart.
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024; // kilobytes on Linux
}

} // namespace velmor::player
