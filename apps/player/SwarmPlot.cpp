#include "SwarmPlot.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "platform/engine/Engine.h"
#include "platform/io/Files.h"
#include "platform/ui/FontLibrary.h"

namespace velmor::player {

namespace {

constexpr int kWidth = 800, kHeight = 500;
constexpr int kLeft = 70, kRight = 20; // room for the value labels
struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kInk{40, 40, 40}, kGrid{225, 225, 225}, kRequests{31, 119, 180}, kErrors{214, 39, 40};
// A colour a key: p50 drawn full, p99 lighter.
constexpr Rgb kKeyColours[]{{44, 160, 44}, {148, 103, 189}, {255, 127, 14}, {23, 190, 207}, {140, 86, 75}, {227, 119, 194}};

// The smallest 1, 2 or 5 times a power of ten at or above `v`.
double NiceCeil(double v) {
    if (!(v > 0)) return 1;
    const double p = std::pow(10.0, std::floor(std::log10(v)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= v * (1 - 1e-9)) return m * p;
    return 10 * p;
}

std::string Shown(double v) { return fmt::format("{:g}", v); }

// An RGBA picture with the few strokes a chart needs; text through the engine's font library.
class Canvas {
public:
    Canvas() : m_Fonts(m_Engine) {
        m_Image.width = kWidth;
        m_Image.height = kHeight;
        m_Image.rgba.assign(static_cast<size_t>(kWidth) * kHeight * 4, 255);
    }

    void Blend(int x, int y, Rgb c, double alpha) {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || alpha <= 0) return;
        uint8_t* p = &m_Image.rgba[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
        const double a = std::min(alpha, 1.0);
        p[0] = static_cast<uint8_t>(std::lround(p[0] + (c.r - p[0]) * a));
        p[1] = static_cast<uint8_t>(std::lround(p[1] + (c.g - p[1]) * a));
        p[2] = static_cast<uint8_t>(std::lround(p[2] + (c.b - p[2]) * a));
    }
    void Fill(int x0, int y0, int x1, int y1, Rgb c, double alpha = 1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) Blend(x, y, c, alpha);
    }
    // A line two pixels wide.
    void Line(double x0, double y0, double x1, double y1, Rgb c) {
        const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0)))));
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t)), y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
            Fill(x, y, x + 2, y + 2, c);
        }
    }
    // Text with its baseline at y; `right` puts its end at x. Returns its width.
    int Text(const std::string& text, int x, int y, Rgb c, bool right = false, int size = 12) {
        platform::FontLibrary::Face* face = m_Fonts.GetFace(nullptr, size);
        if (!face) return 0;
        std::vector<platform::FontLibrary::ShapedGlyph> glyphs;
        m_Fonts.Shape(*face, text, glyphs);
        double width = 0;
        for (const auto& g : glyphs) width += g.advance;
        std::vector<platform::FontLibrary::AtlasGlyph> placed;
        for (const auto& g : glyphs) placed.push_back(m_Fonts.Glyph(*face, g.glyph));
        const platform::Image& atlas = m_Fonts.AtlasTexture()->Pixels();
        double pen = right ? x - width : x;
        for (size_t i = 0; i < glyphs.size(); ++i) {
            const auto& a = placed[i];
            const int ax = static_cast<int>(std::lround(a.uv.x * atlas.width));
            const int ay = static_cast<int>(std::lround((1 - a.uv.y) * atlas.height - a.height));
            const int dx = static_cast<int>(std::lround(pen + glyphs[i].offsetX + a.left));
            const int dy = static_cast<int>(std::lround(y - glyphs[i].offsetY - a.top));
            for (int row = 0; row < static_cast<int>(a.height); ++row)
                for (int col = 0; col < static_cast<int>(a.width); ++col) {
                    const size_t at = (static_cast<size_t>(ay + row) * static_cast<size_t>(atlas.width) + static_cast<size_t>(ax + col)) * 4 + 3;
                    Blend(dx + col, dy + row, c, atlas.rgba[at] / 255.0);
                }
            pen += glyphs[i].advance;
        }
        return static_cast<int>(std::lround(width));
    }
    platform::Image Take() { return std::move(m_Image); }

private:
    platform::Engine m_Engine;
    platform::FontLibrary m_Fonts;
    platform::Image m_Image;
};

// One chart: an area of the picture, its scale, grid and value labels.
struct Panel {
    int top, bottom;
    double seconds, maximum;
    double X(double t) const { return kLeft + t / std::max(seconds, 1.0) * (kWidth - kLeft - kRight); }
    double Y(double v) const { return bottom - v / maximum * (bottom - top); }

    void Frame(Canvas& c, const std::string& title, const std::string& unit) const {
        for (int i = 0; i <= 4; ++i) {
            const double v = maximum * i / 4;
            const int y = static_cast<int>(std::lround(Y(v)));
            c.Fill(kLeft, y, kWidth - kRight, y + 1, kGrid);
            c.Text(Shown(v), kLeft - 6, y + 4, kInk, true);
        }
        c.Fill(kLeft, top, kLeft + 1, bottom + 1, kInk);
        c.Fill(kLeft, bottom, kWidth - kRight, bottom + 1, kInk);
        c.Text(title, kLeft, top - 8, kInk, false, 13);
        c.Text(unit, kLeft - 6, top - 8, kInk, true);
    }
};

} // namespace

platform::Image DrawPlot(const TimeSeries& series) {
    Canvas canvas;
    const auto& points = series.Points();
    const double seconds = std::max<double>(1, static_cast<double>(points.size()));
    double mostPairs = 0, slowest = 0;
    std::vector<std::string> keys;
    for (const auto& p : points) {
        mostPairs = std::max(mostPairs, static_cast<double>(std::max(p.pairs, p.errors)));
        for (const auto& [key, h] : p.keys) {
            slowest = std::max(slowest, h.Percentile(99) * 1e3);
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        }
    }
    std::sort(keys.begin(), keys.end());
    const Panel rate{40, 220, seconds, NiceCeil(mostPairs)};
    const Panel latency{270, 450, seconds, NiceCeil(slowest)};
    rate.Frame(canvas, "request-replies and failed bots a second", "/s");
    latency.Frame(canvas, "latency a second: p50 (dark) and p99 (light) per key", "ms");
    // The time axis under both panels.
    const double step = NiceCeil(seconds / 8);
    for (double t = 0; t <= seconds + 1e-9; t += step) {
        const int x = static_cast<int>(std::lround(rate.X(t)));
        for (const Panel* p : {&rate, &latency}) canvas.Fill(x, p->bottom, x + 1, p->bottom + 5, kInk);
        canvas.Text(Shown(t), x + 3, latency.bottom + 18, kInk);
    }
    canvas.Text("seconds", kWidth - kRight, latency.bottom + 36, kInk, true);

    // A point a second, at the middle of its second.
    const auto x = [&](size_t i) { return rate.X(static_cast<double>(i) + 0.5); };
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        canvas.Line(x(i), rate.Y(static_cast<double>(points[i].pairs)), x(i + 1), rate.Y(static_cast<double>(points[i + 1].pairs)), kRequests);
        canvas.Line(x(i), rate.Y(static_cast<double>(points[i].errors)), x(i + 1), rate.Y(static_cast<double>(points[i + 1].errors)), kErrors);
    }
    if (points.size() == 1) // one second: a dot
        canvas.Fill(static_cast<int>(x(0)) - 2, static_cast<int>(rate.Y(static_cast<double>(points[0].pairs))) - 2,
                                        static_cast<int>(x(0)) + 3, static_cast<int>(rate.Y(static_cast<double>(points[0].pairs))) + 3, kRequests);
    int legend = kWidth - kRight;
    legend -= canvas.Text("failed bots", legend, rate.top - 8, kErrors, true) + 16;
    canvas.Text("request-replies", legend, rate.top - 8, kRequests, true);

    // Each key's p50 and p99, broken where a second has no pair of it.
    int row = latency.top + 14;
    for (size_t k = 0; k < keys.size(); ++k) {
        const Rgb dark = kKeyColours[k % std::size(kKeyColours)];
        const Rgb light{static_cast<uint8_t>((dark.r + 2 * 255) / 3), static_cast<uint8_t>((dark.g + 2 * 255) / 3),
                        static_cast<uint8_t>((dark.b + 2 * 255) / 3)};
        for (double p : {99.0, 50.0}) {
            const Rgb colour = p == 50 ? dark : light;
            for (size_t i = 0; i < points.size(); ++i) {
                const auto a = points[i].keys.find(keys[k]);
                if (a == points[i].keys.end()) continue;
                const double ya = latency.Y(a->second.Percentile(p) * 1e3);
                const auto b = i + 1 < points.size() ? points[i + 1].keys.find(keys[k]) : points[i].keys.end();
                const bool before = i > 0 && points[i - 1].keys.count(keys[k]);
                if (i + 1 < points.size() && b != points[i + 1].keys.end())
                    canvas.Line(x(i), ya, x(i + 1), latency.Y(b->second.Percentile(p) * 1e3), colour);
                else if (!before) // a second alone: a dot
                    canvas.Fill(static_cast<int>(x(i)) - 1, static_cast<int>(ya) - 1, static_cast<int>(x(i)) + 3, static_cast<int>(ya) + 3, colour);
            }
        }
        if (k < 8) {
            canvas.Fill(kWidth - kRight - 150, row - 7, kWidth - kRight - 138, row + 1, dark);
            canvas.Text(keys[k], kWidth - kRight - 132, row, kInk);
            row += 16;
        }
    }
    if (points.empty()) canvas.Text("no request-replies were marked", kLeft + 20, rate.top + 40, kInk);
    return canvas.Take();
}

void WritePlot(const TimeSeries& series, const std::string& path) {
    const auto png = platform::EncodePng(DrawPlot(series));
    platform::files::WriteBytes(path, png.data(), png.size());
}

} // namespace velmor::player
