// A panel of 1,000 images and 200 text labels: the per-frame UI update with nothing dirty and
// with every graphic dirty, beside a bare loop that fills the same vertex buffers with the
// same quads (the limit); then a text change (layout again) and a whole draw list. Prints the
// ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

// BareFill relies on the split these two counts make in the buffers: images take 0 to 999, labels
// 1000 to 1199.
constexpr int kImages = 1000;
constexpr int kTexts = 200;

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

// One scene shared by the benchmarks through P(), so what one changes, such as a label's text, the
// next one finds.
struct Panel {
    std::unique_ptr<Engine> engine;
    std::vector<UIImage*> images;
    std::vector<Text*> texts;
    // The bare fill's inputs: each graphic's rectangle and, for text, the laid-out glyph quads.
    std::vector<Rect> imageRects;
    // Taken once in the constructor, four vertices to a quad; later SetText calls do not refresh
    // them.
    std::vector<std::vector<UIVertex>> glyphQuads;
    std::vector<VertexList> buffers;

    Panel() {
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
        // A single sprite over the whole 64 x 64 texture serves every image.
        auto sprite = std::make_shared<Sprite>(std::make_shared<Texture>(pixels), Rect{0, 0, 64, 64},
                                               Sprite::Border{}, Vec2{0.5f, 0.5f}, 100.0f);
        for (int i = 0; i < kImages; ++i) {
            SceneObject* o = engine->GetScene().CreateObject("Image" + std::to_string(i), root);
            UIImage* img = o->AddComponent<UIImage>();
            img->SetSprite(sprite);
            img->Rectangle()->SetSizeDelta({40, 40});
            // Forty images to a row: image 41 is column 1, row 1, at (-855, -460), and the last,
            // 999, is at (855, 460).
            img->Rectangle()->SetAnchoredPosition({float(i % 40) * 45 - 900, float(i / 40) * 40 - 500});
            images.push_back(img);
        }
        for (int i = 0; i < kTexts; ++i) {
            SceneObject* o = engine->GetScene().CreateObject("Label" + std::to_string(i), root);
            Text* t = o->AddComponent<Text>();
            t->SetText("Item " + std::to_string(i) + " x2");
            t->SetFontSize(18);
            t->Rectangle()->SetSizeDelta({160, 30});
            t->Rectangle()->SetAnchoredPosition({float(i % 10) * 170 - 850, float(i / 10) * 30 + 20});
            texts.push_back(t);
        }
        // Has to come before the rectangles and glyphs are read below.
        engine->Step(); // builds every mesh once
        for (UIImage* img : images) imageRects.push_back(img->Rectangle()->LocalRect());
        for (Text* t : texts) {
            TextGenerator g(engine->Service<FontLibrary>());
            g.Populate(t->GetText(), t->GetGenerationSettings(t->Rectangle()->Size()));
            // Drops the generator's last four vertices, so the bare fill does not draw them; the
            // generator must return at least four.
            glyphQuads.emplace_back(g.Verts().begin(), g.Verts().end() - 4);
        }
        buffers.resize(kImages + kTexts);
    }
    // Only marks the graphics; the rebuilding is left to the UIUpdates::Update call that follows
    // in the benchmark.
    void DirtyAll() {
        for (UIImage* img : images) img->SetVerticesDirty();
        for (Text* t : texts) t->SetVerticesDirty();
    }
    // What a careful hand-written fill would do: one quad per image from its rectangle and
    // sprite region, one quad per laid-out character with the text's colour.
    void BareFill() {
        for (int i = 0; i < kImages; ++i) {
            VertexList& b = buffers[i];
            b.clear();
            Graphic::AddQuad(b, {imageRects[i].x, imageRects[i].y}, {imageRects[i].xMax(), imageRects[i].yMax()},
                             images[i]->GetColor(), {0, 0}, {1, 1});
        }
        for (int i = 0; i < kTexts; ++i) {
            VertexList& b = buffers[kImages + i];
            b.clear();
            const auto& q = glyphQuads[i];
            Color c = texts[i]->GetColor();
            // Adding 3 to k, rather than subtracting from the unsigned size, keeps an empty label
            // from wrapping round; 8 vertices give k = 0 and 4.
            for (size_t k = 0; k + 3 < q.size(); k += 4) {
                // A copy, so that colouring leaves the stored quads as they were laid out.
                UIVertex v[4] = {q[k], q[k + 1], q[k + 2], q[k + 3]};
                for (auto& x : v) x.color = c;
                Graphic::AddQuad(b, v);
            }
        }
    }
};

// The benchmarks call this ahead of their timed loops, so building the panel on the first call is
// not measured.
Panel& P() {
    static Panel panel;
    return panel;
}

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

// Keeps each result for the ratios in main and still prints the usual console table.
class Recorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nsPerIteration;
    void ReportRuns(const std::vector<Run>& runs) override {
        // A later run of the same name replaces the earlier one. Times are in nanoseconds, the
        // library's default unit, as no benchmark here sets another.
        for (const Run& r : runs) nsPerIteration[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Recorder rec;
    benchmark::RunSpecifiedBenchmarks(&rec);
    auto& t = rec.nsPerIteration;
    // A command-line filter can leave benchmarks out; without this check, indexing the map would
    // insert 0 and print a meaningless ratio.
    if (t.count("NothingDirty") && t.count("EverythingDirty") && t.count("BareFill")) {
        // Nanoseconds to milliseconds: 40,000 ns prints as 0.04000 ms. The goals are only printed;
        // missing one does not change the exit code.
        std::printf("\nnothing dirty: %.5f ms per frame (goal under 0.05 ms)\n", t["NothingDirty"] / 1e6);
        std::printf("everything dirty / bare fill: %.2fx (goal within 3x)\n", t["EverythingDirty"] / t["BareFill"]);
        if (t.count("EverythingDirtyTextsChanged"))
            std::printf("every text changed / bare fill: %.2fx (layout again; no goal)\n",
                        t["EverythingDirtyTextsChanged"] / t["BareFill"]);
        if (t.count("DrawList")) std::printf("draw list of the panel: %.3f ms\n", t["DrawList"] / 1e6);
    }
    benchmark::Shutdown();
    return 0;
}
