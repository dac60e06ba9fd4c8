// Per-frame cost of the engine loop: 10,000 and 100,000 components with a per-frame hook, and
// 10,000 routines each waiting one frame. Reported per frame; divide by the count for one item.
// The hook rows and their limit are repeated, interleaved, and compared by medians: at 100,000
// the frame's memory is the size of a shared last-level cache, and a busy spell of the machine
// must fall on both sides of the ratio.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Ratio.h"

#include "platform/engine/Engine.h"

using namespace velmor::platform;

namespace {

class Ticker : public Component {
public:
    int64_t ticks = 0;

protected:
    void OnUpdate() override { ++ticks; }
};

class Host : public Component {};

Routine EveryFrame(int64_t& counter) {
    for (;;) {
        ++counter;
        co_await NextFrame{};
    }
}

EngineOptions Options() {
    EngineOptions o;
    o.settingsFile = ":memory:";
    return o;
}

void EmptyFrame(benchmark::State& state) {
    Engine engine(Options());
    for (auto _ : state) engine.Step();
}
BENCHMARK(EmptyFrame);

void ComponentsWithUpdate(benchmark::State& state) {
    Engine engine(Options());
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) engine.GetScene().CreateObject("o")->AddComponent<Ticker>();
    engine.Step();
    for (auto _ : state) engine.Step();
    state.counters["per_component_ns"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ComponentsWithUpdate)->Arg(10000)->Arg(100000)->Repetitions(15)->MinTime(0.05);

void RoutinesWaitingOneFrame(benchmark::State& state) {
    Engine engine(Options());
    const int n = static_cast<int>(state.range(0));
    auto* host = engine.GetScene().CreateObject("host")->AddComponent<Host>();
    int64_t counter = 0;
    for (int i = 0; i < n; ++i) host->StartRoutine(EveryFrame(counter));
    for (auto _ : state) engine.Step();
    state.counters["per_routine_ns"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(RoutinesWaitingOneFrame)->Arg(10000);

// The limit: the same work as plain virtual calls over a vector, no engine. The items are
// made behind a call the compiler cannot see through and are of two types, so every Tick is a
// real indirect call (a devirtualised loop would be a plain increment, not a limit).
struct TickBase {
    virtual ~TickBase() = default;
    virtual void Tick() = 0;
};
struct TickA : TickBase {
    int64_t n = 0;
    void Tick() override { ++n; }
};
struct TickB : TickBase {
    int64_t n = 0;
    void Tick() override { n += 2; }
};
[[gnu::noinline]] std::unique_ptr<TickBase> MakeTicker(int i) {
    if (i % 2) return std::make_unique<TickB>();
    return std::make_unique<TickA>();
}

void RawVirtualCalls(benchmark::State& state) {
    std::vector<std::unique_ptr<TickBase>> items;
    for (int i = 0; i < state.range(0); ++i) items.push_back(MakeTicker(i));
    benchmark::DoNotOptimize(items.data());
    for (auto _ : state) {
        for (auto& it : items) it->Tick();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(RawVirtualCalls)->Arg(10000)->Arg(100000)->Repetitions(15)->MinTime(0.05);

} // namespace

using velmor::bench::Goal;
VELMOR_BENCH_MAIN_MEDIAN({
    {"engine frame, 10,000 per-frame hooks", "ComponentsWithUpdate/10000", "RawVirtualCalls/10000",
     "10,000 indirect calls (limit)", 1.5, Goal::AtMost},
    {"engine frame, 100,000 per-frame hooks", "ComponentsWithUpdate/100000", "RawVirtualCalls/100000",
     "100,000 indirect calls (limit)", 1.5, Goal::AtMost},
    {"engine frame, 100,000 hooks over 10 x 10,000 (linear: 1.00x)", "ComponentsWithUpdate/100000",
     "ComponentsWithUpdate/10000", "10 x the 10,000-hook frame", 1.3, Goal::AtMost, 10},
})
