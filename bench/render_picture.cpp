// One full picture (1920 x 1080) of a panel of 1,000 images and 200 text labels, drawn by
// the OpenGL ES renderer (llvmpipe without a GPU) and read back, beside the floor every
// picture pays: clearing the frame and reading its pixels back. Prints the ratio.
//
// The panel is laid out by hand here (one quad per image, ten glyph quads per label, two
// atlas textures), so the figure is the renderer's alone; the UI benchmark reports the
// layout and mesh figures of the same panel.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/render/GlesRenderer.h"

using namespace velmor::platform;

namespace {

EngineOptions Options() {
    EngineOptions o;
    o.settingsFile = ":memory:";
    return o;
}

std::shared_ptr<Texture> Atlas(uint8_t tone) {
    auto t = std::make_shared<Texture>(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            t->SetPixel(x, y, {((x ^ y) & 16) ? 1.0f : tone / 255.0f, 0.5f, y / 255.0f, ((x + y) & 8) ? 1.0f : 0.6f});
    t->Apply();
    return t;
}

void Quad(DrawList& l, const MaterialPtr& m, const std::shared_ptr<Texture>& t, float x, float y, float w, float h,
          Color c) {
    const size_t first = l.vertices.size();
    auto v = [&](float px, float py, float u, float uv) { l.vertices.push_back({{px, py, 0}, c, {u, uv}, {}}); };
    v(x, y, 0, 0), v(x, y + h, 0, 1), v(x + w, y + h, 1, 1), v(x + w, y + h, 1, 1), v(x + w, y, 1, 0), v(x, y, 0, 0);
    if (!l.commands.empty() && l.commands.back().material == m && l.commands.back().mainTexture == t)
        l.commands.back().vertexCount += 6;
    else
        l.commands.push_back({m, t, first, 6});
}

// Images in a 40 x 25 grid; a label after every fifth image (so textures alternate).
DrawList Panel() {
    DrawList l;
    l.width = 1920;
    l.height = 1080;
    l.clearColor = {0.1f, 0.1f, 0.1f, 1};
    auto material = std::make_shared<Material>();
    auto images = Atlas(40), glyphs = Atlas(200);
    for (int i = 0; i < 1000; ++i) {
        float x = 8 + (i % 40) * 47.5f, y = 8 + (i / 40) * 42.5f;
        Quad(l, material, images, x, y, 44, 38, {1, 1, 1, 1});
        if (i % 5 == 4)
            for (int g = 0; g < 10; ++g) Quad(l, material, glyphs, x - 180 + g * 18, y + 20, 14, 16, {0, 0, 0, 1});
    }
    return l;
}

void FullPanelPicture(benchmark::State& state) {
    Engine engine(Options());
    auto& r = engine.Service<GlesRenderer>();
    DrawList panel = Panel();
    r.Draw(panel); // context, programs and textures: once per run, not per picture
    size_t bytes = 0;
    for (auto _ : state) {
        Image img = r.Draw(panel);
        bytes += img.rgba[img.rgba.size() / 2];
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["draw_calls"] = static_cast<double>(r.LastStats().drawCalls);
    state.counters["quads"] = static_cast<double>(panel.vertices.size() / 6);
}
BENCHMARK(FullPanelPicture)->Unit(benchmark::kMillisecond);

void ClearAndReadBack(benchmark::State& state) {
    Engine engine(Options());
    auto& r = engine.Service<GlesRenderer>();
    DrawList empty;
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
