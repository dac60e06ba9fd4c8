// Draws the closing table of `make bench` (scripts/bench.sh's results.tsv) as a picture: one
// bar per row with a goal, its length the figure over its goal on a log scale, so the goal is
// the same line for every row: a bar that ends left of the line met its goal (green), one that
// crosses it missed (red). The picture is a UI scene drawn by the project's own renderer.
//   velmor-bench-chart results.tsv results.png
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIRectangle.h"

using namespace velmor::platform;

namespace {

struct Row {
    std::string run, work, peer, figure, unit, measure, goal, verdict, note;
    double Score() const { // the figure over its goal: 1 is the goal, below 1 is met
        const double f = std::stod(figure), g = std::stod(goal.substr(2));
        if (f <= 0 || g <= 0) return 0;
        return goal.rfind(">=", 0) == 0 ? g / f : f / g;
    }
};

std::vector<Row> ReadRows(const std::string& path) {
    std::ifstream in(path);
    std::vector<Row> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::stringstream s(line);
        for (std::string cell; std::getline(s, cell, '\t');) cells.push_back(cell);
        cells.resize(9);
        Row r{cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6], cells[7], cells[8]};
        if (r.goal.size() > 2 && r.figure != "-") rows.push_back(r);
    }
    return rows;
}

constexpr float kWidth = 1900, kRowHeight = 30, kTop = 70, kLabelWidth = 1000, kBarWidth = 520;
constexpr double kLogSpan = 3; // the bar area spans goal / 8 .. goal * 8 (2^-3 .. 2^3)

// A rectangle placed from the top-left corner of the screen, in pixels.
UIRectangle* Place(SceneObject* o, float x, float y, float w, float h) {
    auto* rect = o->AddComponent<UIRectangle>();
    rect->SetAnchorMin({0, 1});
    rect->SetAnchorMax({0, 1});
    rect->SetPivot({0, 1});
    rect->SetSizeDelta({w, h});
    rect->SetAnchoredPosition({x, -y});
    return rect;
}

void Box(Scene& scene, SceneObject* canvas, float x, float y, float w, float h, Color c) {
    SceneObject* o = scene.CreateObject("box", canvas);
    Place(o, x, y, w, h);
    o->AddComponent<UIImage>()->SetColor(c);
}

void Label(Scene& scene, SceneObject* canvas, float x, float y, float w, const std::string& text, int size,
           Color c = {0.1f, 0.1f, 0.1f, 1}, TextAnchor anchor = TextAnchor::MiddleLeft) {
    SceneObject* o = scene.CreateObject("label", canvas);
    Place(o, x, y, w, kRowHeight);
    auto* t = o->AddComponent<Text>();
    t->SetText(text);
    t->SetFontSize(size);
    t->SetColor(c);
    t->SetAlignment(anchor);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return std::fprintf(stderr, "usage: %s results.tsv results.png\n", argv[0]), 2;
    const std::vector<Row> rows = ReadRows(argv[1]);
    const float height = kTop + kRowHeight * float(rows.size()) + 60;

    EngineOptions options;
    options.settingsFile = ":memory:";
    options.profile.persistentDataFolder = (std::filesystem::temp_directory_path() / "velmor-bench-chart").string();
    options.profile.device.screenWidth = int(kWidth);
    options.profile.device.screenHeight = int(height);
    Engine engine(options);
    Scene& scene = engine.GetScene();
    SceneObject* canvas = scene.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    Box(scene, canvas, 0, 0, kWidth, height, {1, 1, 1, 1});
    Label(scene, canvas, 20, 12, kWidth - 40,
          "make bench: each figure over its goal (log scale, goal / 8 .. goal x 8); left of the line is met", 20);

    const float x0 = kLabelWidth + 20, goalX = x0 + kBarWidth / 2;
    auto barEnd = [&](double score) {
        const double s = std::clamp(std::log2(std::max(score, 1e-9)), -kLogSpan, kLogSpan);
        return float(goalX + s / kLogSpan * kBarWidth / 2);
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const float y = kTop + kRowHeight * float(i);
        if (i % 2) Box(scene, canvas, 0, y, kWidth, kRowHeight, {0.95f, 0.95f, 0.97f, 1});
        const bool met = r.verdict == "met";
        Label(scene, canvas, 20, y, kLabelWidth - 10, r.work + " vs " + r.peer + (r.run == "unpinned" ? "" : "  [" + r.run + "]"), 14);
        // A figure far under its goal still shows a sliver at the scale's left end.
        Box(scene, canvas, x0, y + 6, std::max(barEnd(r.Score()) - x0, 6.0f), kRowHeight - 12,
            met ? Color{0.25f, 0.65f, 0.3f, 1} : Color{0.85f, 0.2f, 0.2f, 1});
        char figure[96];
        std::snprintf(figure, sizeof figure, "%s%s %s (goal %s)%s", r.figure.c_str(), r.unit.c_str(),
                      r.measure == "value" ? "" : r.measure.c_str(), r.goal.c_str(), met ? "" : "  MISSED");
        Label(scene, canvas, x0 + kBarWidth + 16, y, kWidth - x0 - kBarWidth - 30, figure, 15,
              met ? Color{0.1f, 0.1f, 0.1f, 1} : Color{0.75f, 0.1f, 0.1f, 1});
    }
    // The goal line and the scale's marks, over the bars.
    const float bottom = kTop + kRowHeight * float(rows.size());
    for (int k = -int(kLogSpan); k <= int(kLogSpan); ++k) {
        const float x = barEnd(std::exp2(k));
        Box(scene, canvas, x - (k ? 0.5f : 1.5f), kTop - 8, k ? 1 : 3, bottom - kTop + 8,
            k ? Color{0.6f, 0.6f, 0.6f, 1} : Color{0, 0, 0, 1});
        Label(scene, canvas, x - 40, bottom + 4, 80, k ? (k < 0 ? "1/" : "") + std::to_string(1 << std::abs(k)) : "goal", 14,
              {0.3f, 0.3f, 0.3f, 1}, TextAnchor::MiddleCenter);
    }
    engine.Step();
    return Screenshot(engine, argv[2]) ? 0 : 1;
}
