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
constexpr int kVersion = 1;
} // namespace

ShardReport ShardReport::FromBots(const SwarmReport& bots, std::string swarmId, int swarmBots, int shardCount, int shard) {
    ShardReport r;
    r.swarmId = std::move(swarmId);
    r.swarmBots = swarmBots;
    r.shardCount = shardCount;
    r.shards = {shard};
    for (const BotResult& b : bots.Bots()) {
        ++r.bots;
        if (b.Passed()) ++r.passed;
        else {
            ++r.failed;
            r.failures.push_back({b.index, b.tag, b.reason.empty() ? "exit " + std::to_string(b.exitCode) : b.reason});
        }
        r.sent += b.sent;
        r.received += b.received;
        for (double s : b.latencies) r.latency.Add(s);
    }
    std::sort(r.failures.begin(), r.failures.end(), [](auto& a, auto& b) { return a.index < b.index; });
    r.wallSeconds = bots.WallSeconds();
    return r;
}

void ShardReport::Merge(const ShardReport& o) {
    if (o.swarmId != swarmId || o.swarmBots != swarmBots || o.shardCount != shardCount)
        throw ReportError(fmt::format("it is of another swarm (id {}, {} bots in {} shards; not {}, {} bots in {} shards)", o.swarmId,
                                      o.swarmBots, o.shardCount, swarmId, swarmBots, shardCount));
    for (int s : o.shards)
        if (std::find(shards.begin(), shards.end(), s) != shards.end())
            throw ReportError(fmt::format("shard {} is in it and in an earlier report", s));
    shards.insert(shards.end(), o.shards.begin(), o.shards.end());
    std::sort(shards.begin(), shards.end());
    bots += o.bots;
    passed += o.passed;
    failed += o.failed;
    failures.insert(failures.end(), o.failures.begin(), o.failures.end());
    std::sort(failures.begin(), failures.end(), [](auto& a, auto& b) { return a.index < b.index; });
    sent += o.sent;
    received += o.received;
    latency.Merge(o.latency);
    wallSeconds = std::max(wallSeconds, o.wallSeconds);
    peakMemoryBytes = std::max(peakMemoryBytes, o.peakMemoryBytes);
}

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
    for (const auto& f : failures) s.failures.push_back(f.tag + ": " + f.reason);
    return s;
}

nlohmann::json ShardReport::ToJson() const {
    nlohmann::json failuresJson = nlohmann::json::array();
    for (const auto& f : failures) failuresJson.push_back({{"index", f.index}, {"tag", f.tag}, {"reason", f.reason}});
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
            {"messages", {{"sent", sent}, {"received", received}}},
            {"latency_seconds", latency.ToJson()},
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
    } catch (const nlohmann::json::parse_error& e) {
        throw ReportError(path + ": not a whole report (truncated or not JSON: " + e.what() + ")");
    }
    if (!j.is_object() || j.value("format", "") != kFormat) throw ReportError(path + ": not a swarm report");
    if (j.value("version", 0) != kVersion) throw ReportError(path + ": a swarm report of another version");
    try {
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
        std::sort(r.shards.begin(), r.shards.end());
        if (r.shardCount < 1 || r.shards.empty() || r.shards.front() < 0 || r.shards.back() >= r.shardCount ||
            std::adjacent_find(r.shards.begin(), r.shards.end()) != r.shards.end())
            throw ReportError("its shard indices do not fit its shard count");
        if (r.passed + r.failed != r.bots || static_cast<size_t>(r.failed) != r.failures.size())
            throw ReportError("its bot counts do not add up");
        return r;
    } catch (const ReportError& e) {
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

std::string SwarmIdOf(const std::string& scriptBytes, const std::vector<std::string>& scriptArgs, int bots, int shardCount,
                      const std::string& name) {
    // FNV-1a, 64 bits, over the parts with a separator between them.
    uint64_t h = 14695981039346656037ull;
    auto add = [&h](const std::string& part) {
        for (unsigned char c : part) h = (h ^ c) * 1099511628211ull;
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
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024; // kilobytes on Linux
}

} // namespace velmor::player
