// Widget costs. One stamp of a 64 x 64 brush on a 512 x 512 rub texture (every brush pixel
// read, the hit pixels cleared with edge clamping, the texture marked for upload; the GPU
// upload itself happens at the next draw) beside a bare loop that clears the same pixels in
// a plain RGBA buffer. And the per-frame subtree walk of a UIEffectBatch over 5,000 objects
// already treated, beside a bare walk that only visits them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "Ratio.h"
#include "host/ui/ScratchSurface.h"
#include "host/ui/UIEffect.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/render/ParticleRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/UIRectangle.h"

using namespace velmor;
using namespace velmor::platform;

namespace {

EngineOptions Options() {
    EngineOptions o;
    o.profile.persistentDataFolder = (std::filesystem::temp_directory_path() / "velmor-bench-widgets").string();
    return o;
}

std::shared_ptr<Texture> DiscBrush() {
    auto t = std::make_shared<Texture>(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (std::hypot(x - 31.5f, y - 31.5f) <= 31) t->SetPixel(x, y, {1, 1, 1, 1});
    return t;
}

void RubStamp(benchmark::State& state) {
    Engine engine(Options());
    SceneObject* o = engine.GetScene().CreateObject("Card");
    o->SetActive(false);
    o->AddComponent<UIRectangle>();
    auto picture = std::make_shared<Texture>(512, 512);
    o->AddComponent<UIImage>()->SetSprite(
        std::make_shared<Sprite>(picture, Rect{0, 0, 512, 512}, Sprite::Border{}, Vec2{0.5f, 0.5f}, 100.0f));
    auto* m = o->AddComponent<MaskRender>();
    m->listRubbers.push_back(std::make_shared<Sprite>(DiscBrush(), Rect{0, 0, 64, 64}, Sprite::Border{}, Vec2{}, 100.0f));
    o->SetActive(true);
    int i = 0;
    for (auto _ : state) {
        m->rubAt((i * 37) % 480, (i * 53) % 480, 0, 1.0f);
        ++i;
        benchmark::DoNotOptimize(m->RubberTexture()->Revision());
    }
}
BENCHMARK(RubStamp);

void BareStamp(benchmark::State& state) {
    auto brush = DiscBrush();
    const auto& b = brush->Pixels().rgba;
    std::vector<uint8_t> target(512 * 512 * 4, 255);
    int i = 0;
    for (auto _ : state) {
        const int x = (i * 37) % 480, y = (i * 53) % 480;
        for (int j = 0; j < 64; ++j) {
            const uint8_t* row = b.data() + size_t(63 - j) * 64 * 4;
            const int ty = std::clamp(y + j, 0, 511);
            for (int k = 0; k < 64; ++k) {
                if (row[k * 4 + 3] == 0) continue;
                const int tx = std::clamp(x + k, 0, 511);
                std::fill_n(target.data() + (size_t(511 - ty) * 512 + tx) * 4, 4, uint8_t(0));
            }
        }
        ++i;
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BareStamp);

// 50 groups of 99 objects under the batch root, every tenth with a particle renderer, the
// rest with images: 5,000 objects.
struct Tree {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(Options());
    SceneObject* root = nullptr;
    UIEffectBatch* batch = nullptr;
    Tree() {
        Scene& s = engine->GetScene();
        root = s.CreateObject("Panel");
        root->AddComponent<UIRectangle>();
        batch = root->AddComponent<UIEffectBatch>();
        for (int g = 0; g < 50; ++g) {
            SceneObject* group = s.CreateObject("Group", root);
            group->AddComponent<UIRectangle>();
            for (int k = 0; k < 99 - (g == 0); ++k) {
                SceneObject* o = s.CreateObject("Item", group);
                if (k % 10 == 0) o->AddComponent<ParticleRenderer>();
                else o->AddComponent<UIImage>();
            }
        }
        batch->BatchChildren();
    }
};

void EffectBatchWalk(benchmark::State& state) {
    Tree t;
    if (t.batch->BatchedCount() != 5000) state.SkipWithError("tree size");
    for (auto _ : state) t.batch->BatchChildren();
}
BENCHMARK(EffectBatchWalk);

void BareWalk(benchmark::State& state) {
    Tree t;
    std::function<size_t(SceneObject&)> walk = [&](SceneObject& o) {
        size_t n = o.ActiveInHierarchy();
        for (SceneObject* c : o.Children()) n += walk(*c);
        return n;
    };
    for (auto _ : state) benchmark::DoNotOptimize(walk(*t.root));
}
BENCHMARK(BareWalk);

} // namespace

VELMOR_BENCH_MAIN({{"rub stamp 64x64 on 512x512", "RubStamp", "BareStamp", "a bare pixel loop", 0, velmor::bench::Goal::None},
                   {"effect batch walk, 5,000 objects", "EffectBatchWalk", "BareWalk", "a bare tree walk", 0,
                    velmor::bench::Goal::None}})
