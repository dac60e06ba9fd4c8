// Per-frame cost of the engine loop: 10,000 components with a per-frame hook, and 10,000
// routines each waiting one frame. Reported per frame; divide by 10,000 for one item.
#include <benchmark/benchmark.h>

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
BENCHMARK(ComponentsWithUpdate)->Arg(10000);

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

// The limit: the same work as plain virtual calls over a vector, no engine.
void RawVirtualCalls(benchmark::State& state) {
    struct Base {
        virtual ~Base() = default;
        virtual void Tick() = 0;
    };
    struct Impl : Base {
        int64_t n = 0;
        void Tick() override { ++n; }
    };
    std::vector<std::unique_ptr<Base>> items;
    for (int i = 0; i < state.range(0); ++i) items.push_back(std::make_unique<Impl>());
    for (auto _ : state)
        for (auto& it : items) it->Tick();
}
BENCHMARK(RawVirtualCalls)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
