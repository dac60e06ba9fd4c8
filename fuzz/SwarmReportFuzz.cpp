// Fuzz entry point for swarm shard reports (what swarm-report merges): a report loads and
// merges with itself, or is refused with ReportError.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "player/ShardReport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor::player;
    static const std::string path = "/tmp/velmor-fuzz-report-" + std::to_string(getpid()) + ".json";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        ShardReport report = ShardReport::Load(path);
        ShardReport twice = report;
        twice.AddPart(report);
        (void)twice.Summary();
        (void)twice.ToJson();
    } catch (const ReportError&) {
    }
    return 0;
}
