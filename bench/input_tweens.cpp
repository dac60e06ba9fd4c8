// The event system's hit test over a panel of 1,000 raycast targets, beside a bare loop over
// the same 1,000 world boxes in the same order (front-most first, edges inside, the first
// that holds the point wins: the limit); and one frame of 1,000 running tweens, beside a bare
// loop that evaluates the same curves and stores the values. The ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Ratio.h"
#include "platform/engine/Engine.h"
#include "platform/input/EventSystem.h"
#include "platform/tween/TweenDriver.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/UIRectangle.h"

using namespace velmor::platform;

namespace {

constexpr int kTargets = 1000; // 40 x 25 cells of 10 x 10 pixels on a 400 x 250 screen
constexpr int kColumns = 40;

EngineOptions Options() {
    EngineOptions o;
    o.profile.device.screenWidth = 400;
    o.profile.device.screenHeight = 250;
    o.profile.device.safeArea = {0, 0, 400, 250};
    return o;
}

Vec2 CellCentre(int i) { return {(i % kColumns) * 10.0f + 5, (i / kColumns) * 10.0f + 5}; }

// Points spread over the panel so every depth of the front-to-back walk is measured.
std::vector<Vec2> Probes() {
    std::vector<Vec2> out;
    for (int i = 0; i < kTargets; i += 37) out.push_back(CellCentre(i));
    return out;
}

// A canvas with a panel of kTargets cells, each a 10 x 10 image, after one frame.
struct Panel {
    Engine engine{Options()};
    SceneObject* panel = nullptr;
    Panel() {
        SceneObject* canvas = engine.GetScene().CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        panel = engine.GetScene().CreateObject("Panel", canvas);
        panel->AddComponent<UIRectangle>();
        Vec3 origin = canvas->Position();
        for (int i = 0; i < kTargets; ++i) {
            SceneObject* o = engine.GetScene().CreateObject("Cell" + std::to_string(i), panel);
            auto* r = o->AddComponent<UIRectangle>();
            r->SetSizeDelta({10, 10});
            Vec2 c = CellCentre(i);
            r->SetLocalPosition({c.x - origin.x, c.y - origin.y, 0});
            o->AddComponent<UIImage>();
        }
        engine.Step();
    }
};

void HitTestPanel(benchmark::State& state) {
    Panel p;
    auto& events = p.engine.Service<EventSystem>();
    auto probes = Probes();
    if (events.Raycast(probes[3]).object.Get() != p.panel->Child(3 * 37)) state.SkipWithError("wrong hit");
    size_t k = 0;
    for (auto _ : state) {
        RaycastHit hit = events.Raycast(probes[k++ % probes.size()]);
        benchmark::DoNotOptimize(hit.object.Get());
    }
}
BENCHMARK(HitTestPanel);

// The same with one cell nudged before every test (something animates): every box is placed
// again each time. For information: what a hit test costs in a frame that moved something.
void HitTestPanelAfterAMove(benchmark::State& state) {
    Panel p;
    auto& events = p.engine.Service<EventSystem>();
    auto probes = Probes();
    SceneObject* moving = p.panel->Child(kTargets - 1);
    const Vec3 at = moving->LocalPosition();
    size_t k = 0;
    for (auto _ : state) {
        moving->SetLocalPosition({at.x, at.y + static_cast<float>(k & 1) * 0.25f, at.z});
        RaycastHit hit = events.Raycast(probes[k++ % probes.size()]);
        benchmark::DoNotOptimize(hit.object.Get());
    }
}
BENCHMARK(HitTestPanelAfterAMove);

void HitTestBareLoop(benchmark::State& state) {
    // The boxes the panel's cells cover on the screen, front-most (the last drawn) first.
    std::vector<WorldBox> boxes;
    for (int i = kTargets - 1; i >= 0; --i) {
        Vec2 c = CellCentre(i);
        boxes.push_back({c.x - 5, c.y - 5, c.x + 5, c.y + 5});
    }
    auto probes = Probes();
    size_t k = 0;
    for (auto _ : state) {
        Vec2 p = probes[k++ % probes.size()];
        // The boxes could have changed since the last test, as the scene could have.
        benchmark::DoNotOptimize(boxes.data());
        benchmark::ClobberMemory();
        const WorldBox* found = nullptr;
        for (const WorldBox& b : boxes)
            if (b.Contains(p)) {
                found = &b;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(HitTestBareLoop);

constexpr int kTweens = 1000;
Ease EaseOf(int i) { return static_cast<Ease>(i % kEaseCount); }

void TweensPerFrame(benchmark::State& state) {
    Engine engine;
    std::vector<float> values(kTweens, 0.0f);
    std::vector<std::shared_ptr<Tween>> tweens;
    for (int i = 0; i < kTweens; ++i) {
        auto t = Tween::To(
            engine, [&values, i] { return values[i]; }, [&values, i](float v) { values[i] = v; }, 100.0f + i, 1e9);
        t->SetEase(EaseOf(i));
        tweens.push_back(t);
    }
    auto& driver = engine.Service<TweenDriver>();
    engine.Step(); // every tween started
    for (auto _ : state) {
        // One frame of the clock, then the driver's pass (what the engine runs each frame).
        engine.Time().BeginFrame();
        driver.Update();
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    if (driver.PlayingCount() != kTweens) state.SkipWithError("tweens ended");
}
BENCHMARK(TweensPerFrame);

void TweensBareLoop(benchmark::State& state) {
    std::vector<float> values(kTweens, 0.0f), from(kTweens, 0.0f), to(kTweens);
    for (int i = 0; i < kTweens; ++i) to[i] = 100.0f + i;
    double elapsed = 0;
    for (auto _ : state) {
        elapsed += 1.0 / 60;
        float t = static_cast<float>(elapsed / 1e9);
        for (int i = 0; i < kTweens; ++i) values[i] = from[i] + (to[i] - from[i]) * Evaluate(EaseOf(i), t);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(TweensBareLoop);

} // namespace

VELMOR_BENCH_MAIN({{"hit test, panel of 1,000 targets", "HitTestPanel", "HitTestBareLoop",
                    "a bare loop over the same boxes", 5, velmor::bench::Goal::AtMost},
                   {"hit test after a move, 1,000 targets", "HitTestPanelAfterAMove", "HitTestBareLoop",
                    "a bare loop over the same boxes", 0, velmor::bench::Goal::None},
                   {"1,000 tweens, one frame", "TweensPerFrame", "TweensBareLoop", "a bare curve loop", 0,
                    velmor::bench::Goal::None}})
