// Instantiating a template of N UI objects (N - 1 siblings under a list: rows, each a rectangle and
// image, under one canvas), and N instances of a one-row template under one parent (a script
// filling a list), then destroying the list: the time per sibling at 100,000 against 10,000
// shows whether the work grows linearly. Each is timed alone (the other step paused).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Ratio.h"

#include "platform/assets/BundleRegistry.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIComponentTypes.h"

using namespace velmor::platform;
using nlohmann::json;

namespace {

json Row(const std::string& name) {
    return {{"name", name},
            {"components",
             {{{"type", "UIRectangle"}, {"fields", {{"sizeDelta", {100, 20}}, {"anchoredPosition", {0, -20}}}}},
              {{"type", "Image"}}}}};
}

EngineOptions Options() {
    EngineOptions o;
    o.settingsFile = ":memory:";
    return o;
}

struct World {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(Options());
    std::shared_ptr<BundleRegistry> registry = std::make_shared<BundleRegistry>();
    SceneObject* canvas = nullptr;
    World() {
        RegisterUIComponentTypes(registry->Components());
        canvas = engine->GetScene().CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
    }
};

void BM_TemplateOfSiblings(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    World w;
    json children = json::array();
    for (int i = 1; i < n; ++i) children.push_back(Row("Row" + std::to_string(i)));
    ObjectTemplate list({{"root", {{"name", "List"}, {"components", {{{"type", "UIRectangle"}}}}, {"children", children}}}},
                        w.registry, "bench.bndl");
    for (auto _ : state) {
        SceneObject* root = list.Instantiate(w.engine->GetScene(), w.canvas);
        benchmark::DoNotOptimize(root);
        state.PauseTiming();
        w.engine->GetScene().DestroyImmediate(root);
        w.engine->GetScene().FlushDestroyed();
        state.ResumeTiming();
    }
}

void BM_InstancesUnderOneParent(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    World w;
    ObjectTemplate row({{"root", Row("Row")}}, w.registry, "bench.bndl");
    for (auto _ : state) {
        SceneObject* list = w.engine->GetScene().CreateObject("List", w.canvas);
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(row.Instantiate(w.engine->GetScene(), list));
        state.PauseTiming();
        w.engine->GetScene().DestroyImmediate(list);
        w.engine->GetScene().FlushDestroyed();
        state.ResumeTiming();
    }
}

// The list of the first benchmark destroyed (built outside the timing), whole or as `lists`
// lists of a tenth of its size: the same objects, so the same memory to walk and free (a
// lone 10,000-object tree sits in the cache, 100,000 objects do not), which leaves only how
// the work grows with one parent's child count.
void DestroyLists(benchmark::State& state, int lists) {
    const int n = static_cast<int>(state.range(0)) / lists;
    World w;
    json children = json::array();
    for (int i = 1; i < n; ++i) children.push_back(Row("Row" + std::to_string(i)));
    ObjectTemplate list({{"root", {{"name", "List"}, {"components", {{{"type", "UIRectangle"}}}}, {"children", children}}}},
                        w.registry, "bench.bndl");
    std::vector<SceneObject*> roots(static_cast<size_t>(lists));
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& r : roots) r = list.Instantiate(w.engine->GetScene(), w.canvas);
        state.ResumeTiming();
        for (SceneObject* r : roots) w.engine->GetScene().DestroyImmediate(r);
        w.engine->GetScene().FlushDestroyed(); // the end of the frame frees the components
    }
}
void BM_DestroyList(benchmark::State& state) { DestroyLists(state, 1); }
void BM_DestroyTenLists(benchmark::State& state) { DestroyLists(state, 10); }

} // namespace

BENCHMARK(BM_TemplateOfSiblings)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_InstancesUnderOneParent)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_DestroyList)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_DestroyTenLists)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(3);

VELMOR_BENCH_MAIN_MEDIAN({
    {"template of 100,000 siblings over 10 x 10,000 (linear: 1.00x)", "BM_TemplateOfSiblings/100000",
     "BM_TemplateOfSiblings/10000", "10 x the 10,000-sibling template", 1.3, velmor::bench::Goal::AtMost, 10},
    {"100,000 instances under one parent over 10 x 10,000 (linear: 1.00x)", "BM_InstancesUnderOneParent/100000",
     "BM_InstancesUnderOneParent/10000", "10 x 10,000 instances", 1.3, velmor::bench::Goal::AtMost, 10},
    {"destroying a list of 100,000 over 10 lists of 10,000 (linear: 1.00x)", "BM_DestroyList/100000",
     "BM_DestroyTenLists/100000", "the same objects in 10 lists of 10,000", 1.3, velmor::bench::Goal::AtMost},
})
