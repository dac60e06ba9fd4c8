// A drag step on a WrapScroll of 100 items that wraps on every step (one item moved from
// the back to the front, the whole list laid out again, the strip shifted back, three
// debug lines written), beside the bare layout loop that places the same 100 rectangles
// and sizes the strip (the limit). Prints the ratio at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Ratio.h"
#include "host/ui/WrapScroll.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

using namespace velmor;
using namespace velmor::platform;

namespace {

constexpr int kItems = 100;

UIRectangle* TopLeft(SceneObject* o, Vec2 size) {
    auto* r = o->AddComponent<UIRectangle>();
    r->SetAnchorMin({0, 1});
    r->SetAnchorMax({0, 1});
    r->SetPivot({0, 1});
    r->SetSizeDelta(size);
    return r;
}

struct List {
    std::unique_ptr<Engine> engine;
    WrapScroll* wrap = nullptr;
    UIRectangle* strip = nullptr;
    std::vector<UIRectangle*> items;

    List() {
        EngineOptions o;
        o.profile.persistentDataFolder = (std::filesystem::temp_directory_path() / "velmor-bench-wrap").string();
        engine = std::make_unique<Engine>(o);
        engine->Log().SetConsoleLevel(2);
        engine->Log().SetHistoryLimit(100);
        Scene& scene = engine->GetScene();
        SceneObject* view = scene.CreateObject("View");
        UIRectangle* viewRect = TopLeft(view, {300, 100});
        strip = TopLeft(scene.CreateObject("Strip", view), {100, 100});
        view->SetActive(false);
        wrap = view->AddComponent<WrapScroll>();
        wrap->content = Ref<UIRectangle>(strip);
        wrap->viewport = Ref<UIRectangle>(viewRect);
        wrap->scrollType = WrapScroll::WrapScrollType::Horizontal;
        wrap->SetPadding(4);
        view->SetActive(true);
        for (int i = 0; i < kItems; ++i) {
            SceneObject* item = scene.CreateObject("Item" + std::to_string(i));
            items.push_back(TopLeft(item, {100, 100}));
            wrap->AddListItem(item);
        }
        wrap->ArrageItems();
    }
};

// Each step carries the strip one item and a unit past its left end: every step wraps.
void BM_WrapScrollDragStep(benchmark::State& state) {
    List list;
    for (auto _ : state) {
        Vec2 p = list.wrap->OnScrollValueChanged({105, 0});
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WrapScrollDragStep);

// What a good hand-written re-layout does: rotate the order, place every rectangle, size
// the strip, shift it back.
void BM_BareLayoutLoop(benchmark::State& state) {
    List list;
    std::vector<UIRectangle*> order = list.items;
    for (auto _ : state) {
        std::rotate(order.rbegin(), order.rbegin() + 1, order.rend());
        float s = 0;
        for (UIRectangle* r : order) {
            r->SetAnchoredPosition({s, 0});
            s += r->Size().x + 4;
        }
        list.strip->SetSizeWithCurrentAnchors(UIRectangle::Axis::Horizontal, s - 4);
        Vec3 p = list.strip->LocalPosition();
        list.strip->SetLocalPosition({p.x + 1, p.y, p.z});
        benchmark::DoNotOptimize(list.strip->LocalPosition());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareLayoutLoop);

} // namespace

VELMOR_BENCH_MAIN({{"wrap list drag step (100 items, wraps)", "BM_WrapScrollDragStep", "BM_BareLayoutLoop",
                    "bare layout loop", 1.5, velmor::bench::Goal::AtMost}})
