// Log entries per second through LogWriter (each entry in its file before the call returns)
// beside the raw paths: open-append-close per entry with stdio, and one write() per entry
// into a file kept open. The writer rotates over its six files as it goes, and saves its
// entry count in the stored settings every 100 entries: in their file, as on a device, and
// kept in memory, which leaves the writer's own cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "Ratio.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

#include "host/core/AppContext.h"
#include "host/diagnostics/LogWriter.h"

using namespace velmor;

namespace {

const std::string kLine = "2024/03/03 02:05:09.007\t: player 1234 entered room 56 with 7 items\n";

// A fresh folder in the temporary folder for each benchmark, all removed when the program ends.
std::string Folder() {
    static struct Folders {
        std::vector<std::string> made;
        ~Folders() {
            for (const auto& f : made) {
                std::error_code ec;
                std::filesystem::remove_all(f, ec);
            }
        }
    } folders;
    std::string pattern = (std::filesystem::temp_directory_path() / "velmor-bench-log-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    folders.made.push_back(pattern);
    return pattern;
}

// Argument 1: the stored settings (where the entry count is saved every 100 entries) in their
// file in the data folder, as on a device; 0: kept in memory, the writer's own cost alone.
void LogWriterLuaPrint(benchmark::State& state) {
    platform::EngineOptions options;
    options.profile.persistentDataFolder = Folder();
    if (state.range(0) == 0) options.settingsFile = ":memory:";
    AppContext app(std::move(options));
    app.GetEngine().Log().SetConsoleEnabled(false);
    LogWriter::Init();
    const std::string message = "player 1234 entered room 56 with 7 items"; // made once, as the peer's line is
    for (auto _ : state) LogWriter::LuaPrint(message);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LogWriterLuaPrint)->Arg(1)->Arg(0);

void LogWriterOnLogError(benchmark::State& state) {
    platform::EngineOptions options;
    options.profile.persistentDataFolder = Folder();
    options.settingsFile = ":memory:";
    AppContext app(std::move(options));
    LogWriter::Init();
    const std::string stack = "at Game.Update()\nat Engine.Step()";
    for (auto _ : state) LogWriter::OnLog("something failed", stack, platform::LogType::Error);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LogWriterOnLogError);

void RawOpenAppendClose(benchmark::State& state) {
    const std::string path = Folder() + "/raw.txt";
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "ab");
        std::fwrite(kLine.data(), 1, kLine.size(), f);
        std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RawOpenAppendClose);

// One write() per entry into a file kept open for appending: nothing is held back.
void RawKeptOpenWrite(benchmark::State& state) {
    const std::string path = Folder() + "/raw.txt";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    for (auto _ : state) benchmark::DoNotOptimize(::write(fd, kLine.data(), kLine.size()));
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RawKeptOpenWrite);

void RawBufferedFwrite(benchmark::State& state) {
    const std::string path = Folder() + "/raw.txt";
    std::FILE* f = std::fopen(path.c_str(), "ab");
    for (auto _ : state) std::fwrite(kLine.data(), 1, kLine.size(), f);
    std::fclose(f);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RawBufferedFwrite);

} // namespace

using velmor::bench::Goal;
VELMOR_BENCH_MAIN({
    {"log writer append, settings file", "LogWriterLuaPrint/1", "RawOpenAppendClose", "open-append-close", 1.0,
     Goal::AtLeast},
    {"log writer append, settings in memory", "LogWriterLuaPrint/0", "RawKeptOpenWrite", "kept open, one write per entry",
     0.8, Goal::AtLeast},
    {"log writer append, settings file", "LogWriterLuaPrint/1", "RawKeptOpenWrite", "kept open, one write per entry", 0.8,
     Goal::AtLeast},
})
