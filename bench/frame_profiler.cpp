// What the frame profiler costs: frames of an engine whose update calls a Lua function doing
// real work (arithmetic and table churn), plain, and with the profiler on (the phases traced
// to a file, the Lua stack sampled every millisecond). The goal, at most 10% slower with
// sampling on, is for frames of about 80 us of Lua (still a light game frame); frames of
// about 17 us are listed beside it, where the trace's fixed cost (about 2 us a frame for its
// eleven events) shows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "Ratio.h"

#include "host/devtools/profiler/FrameTrace.h"
#include "platform/engine/Engine.h"
#include "platform/lua/LuaState.h"

using namespace velmor;

namespace {

constexpr const char* kGame = R"(
local function Churn(n)
  local t, s = {}, 0
  for i = 1, n do t[i] = { x = i, y = math.sin(i) } end
  for i = 1, n do s = s + t[i].x * t[i].y end
  return s
end
Game = { total = 0 }
function Game.Update(n) Game.total = Game.total + Churn(n) end
)";

// Each frame's update calls Game.Update.
class Updater : public platform::Component {
public:
    platform::lua::LuaState* lua = nullptr;
    int64_t size = 0;

protected:
    void OnUpdate() override { lua->CallFunction("Game.Update", {platform::lua::LuaValue(size)}); }
};

void Frames(benchmark::State& state, bool profiled) {
    platform::EngineOptions options;
    options.settingsFile = ":memory:";
    platform::Engine engine(options);
    platform::lua::LuaState lua;
    lua.Start();
    lua.DoString(kGame, "=game");
    auto* updater = engine.GetScene().CreateObject("updater")->AddComponent<Updater>();
    updater->lua = &lua;
    updater->size = state.range(0);
    const std::string trace = (std::filesystem::temp_directory_path() / "velmor-bench-profile.json").string();
    std::unique_ptr<devtools::FrameTrace> profiler;
    if (profiled) {
        profiler = std::make_unique<devtools::FrameTrace>(trace, "");
        engine.AddPhaseWatcher(profiler.get());
        profiler->SampleLua(lua.L(), 1);
    }
    for (auto _ : state)
        for (int i = 0; i < 100; ++i) engine.Step();
    if (profiler) {
        engine.RemovePhaseWatcher(profiler.get());
        profiler->Finish();
        std::remove(trace.c_str());
    }
}

void PlainFrames(benchmark::State& state) { Frames(state, false); }
void ProfiledFrames(benchmark::State& state) { Frames(state, true); }
BENCHMARK(PlainFrames)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(ProfiledFrames)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

VELMOR_BENCH_MAIN_MEDIAN({{"frames of ~80 us of Lua, profiler on", "ProfiledFrames/2000", "PlainFrames/2000", "profiler off",
                           1.10, velmor::bench::Goal::AtMost},
                          {"frames of ~17 us of Lua, profiler on", "ProfiledFrames/400", "PlainFrames/400", "profiler off", 0,
                           velmor::bench::Goal::None}})
