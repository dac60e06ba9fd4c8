// One full picture (1920 x 1080) of a panel of 1,000 images and 200 text labels (the panel
// of the UI benchmark): the scene walk into a draw list, the OpenGL ES renderer (llvmpipe
// without a GPU) and the read-back, beside the floor every picture pays: clearing the frame
// and reading its pixels back. Prints the ratio. Also the renderer alone on the panel's draw
// list, so the walk's share shows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/render/GlesRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/SceneDraw.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIRectangle.h"

using namespace velmor::platform;

namespace {

EngineOptions Options() {
    EngineOptions o;
    o.profile.persistentDataFolder = (std::filesystem::temp_directory_path() / "velmor-bench-render").string();
    o.profile.device.screenWidth = 1920;
    o.profile.device.screenHeight = 1080;
    return o;
}

// 1,000 sprite images in a 40 x 25 grid and 200 labels over them, on one canvas.
std::unique_ptr<Engine> Panel() {
    auto engine = std::make_unique<Engine>(Options());
    SceneObject* root = engine->GetScene().CreateObject("Canvas");
    root->AddComponent<Canvas>();
    Image pixels;
    pixels.width = pixels.height = 64;
    pixels.rgba.resize(64 * 64 * 4);
    for (size_t i = 0; i < pixels.rgba.size(); i += 4)
        pixels.rgba[i] = uint8_t(i / 256), pixels.rgba[i + 1] = 160, pixels.rgba[i + 2] = uint8_t(i / 64),
        pixels.rgba[i + 3] = 255;
    auto sprite = std::make_shared<Sprite>(std::make_shared<Texture>(pixels), Rect{0, 0, 64, 64}, Sprite::Border{},
                                           Vec2{0.5f, 0.5f}, 100.0f);
    for (int i = 0; i < 1000; ++i) {
        SceneObject* o = engine->GetScene().CreateObject("Image" + std::to_string(i), root);
        o->AddComponent<UIRectangle>();
        UIImage* img = o->AddComponent<UIImage>();
        img->SetSprite(sprite);
        img->Rectangle()->SetSizeDelta({40, 40});
        img->Rectangle()->SetAnchoredPosition({float(i % 40) * 45 - 900, float(i / 40) * 40 - 500});
    }
    for (int i = 0; i < 200; ++i) {
        SceneObject* o = engine->GetScene().CreateObject("Label" + std::to_string(i), root);
        o->AddComponent<UIRectangle>();
        Text* t = o->AddComponent<Text>();
        t->SetText("Item " + std::to_string(i) + " x2");
        t->SetFontSize(18);
        t->Rectangle()->SetSizeDelta({160, 30});
        t->Rectangle()->SetAnchoredPosition({float(i % 10) * 170 - 850, float(i / 10) * 30 + 20});
    }
    engine->Step();
    return engine;
}

void FullPanelPicture(benchmark::State& state) {
    auto engine = Panel();
    auto& r = engine->Service<GlesRenderer>();
    RenderScene(*engine); // context, programs, textures: once per run, not per picture
    size_t bytes = 0;
    for (auto _ : state) {
        Image img = RenderScene(*engine);
        bytes += img.rgba[img.rgba.size() / 2];
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["commands"] = static_cast<double>(r.LastStats().commands);
    state.counters["draw_calls"] = static_cast<double>(r.LastStats().drawCalls);
}
BENCHMARK(FullPanelPicture)->Unit(benchmark::kMillisecond);

void RendererOnly(benchmark::State& state) {
    auto engine = Panel();
    auto& r = engine->Service<GlesRenderer>();
    DrawList panel = BuildSceneDrawList(*engine);
    r.Draw(panel);
    size_t bytes = 0;
    for (auto _ : state) {
        Image img = r.Draw(panel);
        bytes += img.rgba[img.rgba.size() / 2];
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["quads"] = static_cast<double>(panel.vertices.size() / 6);
}
BENCHMARK(RendererOnly)->Unit(benchmark::kMillisecond);

void ClearAndReadBack(benchmark::State& state) {
    Engine engine(Options());
    auto& r = engine.Service<GlesRenderer>();
    DrawList empty; // what every picture pays
    empty.width = 1920;
    empty.height = 1080;
    r.Draw(empty);
    size_t bytes = 0;
    for (auto _ : state) {
        Image img = r.Draw(empty);
        bytes += img.rgba[img.rgba.size() / 2];
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(ClearAndReadBack)->Unit(benchmark::kMillisecond);

// Prints the ratio of the two after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.benchmark_name() == "FullPanelPicture") full = r.GetAdjustedRealTime();
            if (r.benchmark_name() == "ClearAndReadBack") floor = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (full > 0 && floor > 0)
            printf("full panel picture / clear and read back = %.2f (%.2f ms / %.2f ms)\n", full / floor, full, floor);
    }

private:
    double full = 0, floor = 0;
};

} // namespace

int main(int argc, char** argv) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
