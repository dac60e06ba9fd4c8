// A panel of 1,000 images and 200 text labels (1,200 nodes), and one ten times as large: a
// whole engine frame with nothing dirty (every per-frame pass, not the UI update alone),
// against its absolute goal and for linearity; the UI update with every graphic dirty beside
// a bare loop that fills the same vertex buffers with the same quads (the limit); then a text
// change (layout again) and a whole draw list.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Ratio.h"

#include "platform/engine/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/FontLibrary.h"
#include "platform/ui/Image.h"
#include "platform/ui/SceneDraw.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIUpdates.h"
#include <filesystem>
#include <stdexcept>

#include <stdlib.h>

using namespace velmor::platform;

namespace {


// A fresh folder of this run in the temporary folder, removed when the program ends.
const std::string& RunFolder() {
    // Built on the first call. The Panel's constructor calls this function, so the folder is
    // complete before the static Panel is and is destroyed after it: the engine goes first, then
    // its data folder.
    static const struct Folder {
        std::string path;
        Folder() {
            std::string pattern = (std::filesystem::temp_directory_path() / "velmor-bench-ui-XXXXXX").string();
            // mkdtemp overwrites the X's in place, so the pattern has to be a writable string; it
            // holds the real folder name afterwards.
            if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
            path = pattern;
        }
        ~Folder() {
            // The error_code overload keeps a failed removal from throwing out of a destructor at
            // exit.
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } folder;
    return folder.path;
}

struct Panel {
    std::unique_ptr<Engine> engine;
    std::vector<UIImage*> images;
    std::vector<Text*> texts;
    // The bare fill's inputs: each graphic's rectangle and, for text, the laid-out glyph quads.
    std::vector<Rect> imageRects;
    std::vector<std::vector<UIVertex>> glyphQuads;
    std::vector<VertexList> buffers;
    const int imageCount, textCount;

    // `scale` times 1,000 images and 200 labels, all children of one canvas.
    explicit Panel(int scale) : imageCount(1000 * scale), textCount(200 * scale) {
        EngineOptions options;
        options.profile.persistentDataFolder = RunFolder();
        options.profile.device.screenWidth = 1920;
        options.profile.device.screenHeight = 1080;
        engine = std::make_unique<Engine>(options);
        SceneObject* root = engine->GetScene().CreateObject("Canvas");
        root->AddComponent<Canvas>();
        Image pixels;
        pixels.width = pixels.height = 64;
        pixels.rgba.assign(64 * 64 * 4, 255);
        auto sprite = std::make_shared<Sprite>(std::make_shared<Texture>(pixels), Rect{0, 0, 64, 64},
                                               Sprite::Border{}, Vec2{0.5f, 0.5f}, 100.0f);
        for (int i = 0; i < imageCount; ++i) {
            SceneObject* o = engine->GetScene().CreateObject("Image" + std::to_string(i), root);
            UIImage* img = o->AddComponent<UIImage>();
            img->SetSprite(sprite);
            img->Rectangle()->SetSizeDelta({40, 40});
            img->Rectangle()->SetAnchoredPosition({float(i % 40) * 45 - 900, float(i / 40 % 25) * 40 - 500});
            images.push_back(img);
        }
        for (int i = 0; i < textCount; ++i) {
            SceneObject* o = engine->GetScene().CreateObject("Label" + std::to_string(i), root);
            Text* t = o->AddComponent<Text>();
            t->SetText("Item " + std::to_string(i) + " x2");
            t->SetFontSize(18);
            t->Rectangle()->SetSizeDelta({160, 30});
            t->Rectangle()->SetAnchoredPosition({float(i % 10) * 170 - 850, float(i / 10 % 20) * 30 + 20});
            texts.push_back(t);
        }
        engine->Step(); // builds every mesh once
        for (UIImage* img : images) imageRects.push_back(img->Rectangle()->LocalRect());
        for (Text* t : texts) {
            TextGenerator g(engine->Service<FontLibrary>());
            g.Populate(t->GetText(), t->GetGenerationSettings(t->Rectangle()->Size()));
            glyphQuads.emplace_back(g.Verts().begin(), g.Verts().end() - 4);
        }
        buffers.resize(imageCount + textCount);
    }
    void DirtyAll() {
        for (UIImage* img : images) img->SetVerticesDirty();
        for (Text* t : texts) t->SetVerticesDirty();
    }
    // What a careful hand-written fill would do: one quad per image from its rectangle and
    // sprite region, one quad per laid-out character with the text's colour.
    void BareFill() {
        for (int i = 0; i < imageCount; ++i) {
            VertexList& b = buffers[i];
            b.clear();
            Graphic::AddQuad(b, {imageRects[i].x, imageRects[i].y}, {imageRects[i].xMax(), imageRects[i].yMax()},
                             images[i]->GetColor(), {0, 0}, {1, 1});
        }
        for (int i = 0; i < textCount; ++i) {
            VertexList& b = buffers[imageCount + i];
            b.clear();
            const auto& q = glyphQuads[i];
            Color c = texts[i]->GetColor();
            for (size_t k = 0; k + 3 < q.size(); k += 4) {
                UIVertex v[4] = {q[k], q[k + 1], q[k + 2], q[k + 3]};
                for (auto& x : v) x.color = c;
                Graphic::AddQuad(b, v);
            }
        }
    }
};

Panel& P(int scale = 1) {
    static Panel small(1);
    if (scale == 1) return small;
    static Panel large(10);
    return large;
}

// The whole frame: every pass of Engine::Step over the panel's components, the UI update in it.
void NothingDirtyFrame(benchmark::State& state) {
    Engine& engine = *P(int(state.range(0))).engine;
    for (auto _ : state) {
        engine.Step();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(NothingDirtyFrame)->Arg(1)->Arg(10);

// The UI update alone, for the share of the frame it takes.
void NothingDirty(benchmark::State& state) {
    UIUpdates& ui = P().engine->Service<UIUpdates>();
    for (auto _ : state) {
        ui.Update();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(NothingDirty);

void EverythingDirty(benchmark::State& state) {
    Panel& p = P();
    UIUpdates& ui = p.engine->Service<UIUpdates>();
    for (auto _ : state) {
        // Marking is timed together with the update.
        p.DirtyAll();
        ui.Update();
        benchmark::DoNotOptimize(p.images.back()->Mesh().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(EverythingDirty);

void BareFill(benchmark::State& state) {
    Panel& p = P();
    for (auto _ : state) {
        p.BareFill();
        benchmark::DoNotOptimize(p.buffers.back().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BareFill);

// Every label's text changes: shaping and layout again, beside the images' rebuild.
void EverythingDirtyTextsChanged(benchmark::State& state) {
    Panel& p = P();
    UIUpdates& ui = p.engine->Service<UIUpdates>();
    int round = 0;
    for (auto _ : state) {
        ++round;
        // Successive rounds differ, so the text really changes: round 1 writes "Item 0 x3", round
        // 2 "Item 0 x2".
        for (size_t i = 0; i < p.texts.size(); ++i)
            p.texts[i]->SetText("Item " + std::to_string(i) + (round % 2 ? " x3" : " x2"));
        for (UIImage* img : p.images) img->SetVerticesDirty();
        ui.Update();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(EverythingDirtyTextsChanged);

// The scene walk into a draw list (what a picture draws), nothing dirty.
void DrawList(benchmark::State& state) {
    Panel& p = P();
    for (auto _ : state) {
        // The list is built and freed in each iteration, so both are in the measured time.
        auto list = BuildSceneDrawList(*p.engine);
        benchmark::DoNotOptimize(list.vertices.data());
    }
}
BENCHMARK(DrawList);

} // namespace

using velmor::bench::Goal;
VELMOR_BENCH_MAIN({
    {"UI frame, nothing dirty, 12,000 nodes", "NothingDirtyFrame/10", "", "limit 50 us (0.05 ms)", 50, Goal::AtMost, 1,
     false, "us"},
    {"UI frame, nothing dirty, 12,000 over 10 x 1,200 nodes (linear: 1.00x)", "NothingDirtyFrame/10",
     "NothingDirtyFrame/1", "10 x the 1,200-node frame", 1.3, Goal::AtMost, 10},
    {"UI update, every graphic dirty, 1,200 nodes", "EverythingDirty", "BareFill", "bare fill of the same quads", 3,
     Goal::AtMost},
    {"UI update, every text changed, 1,200 nodes", "EverythingDirtyTextsChanged", "BareFill", "bare fill of the same quads",
     0, Goal::None},
})
