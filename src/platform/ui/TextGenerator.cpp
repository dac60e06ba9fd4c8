/*
 * Turns a string into positioned glyph quads, four vertices per character, in UI units relative to
 * the pivot. The text is decoded into one record per character, tags mark records hidden or push
 * colours and sizes, and runs of equal size are shaped into glyphs with pixel advances. Those
 * advances then drive line breaking, line placement and, last, quad output. The stages share the
 * one character array and must run in that order, since each reads fields the earlier ones filled.
 * No stage removes a record, so quad index and character index stay equal even for tags, newlines
 * and hidden lines.
 */
#include "platform/ui/TextGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/ui/FontLibrary.h"

namespace velmor::platform {

Vec2 TextAnchorPivot(TextAnchor anchor) {
    // Columns come from the remainder and rows from the quotient, with y measured upwards. Value 0
    // gives (0, 1), the top left; value 5 gives 5 % 3 = 2 and 5 / 3 = 1, so (1, 0.5), the middle
    // of the right edge.
    int i = static_cast<int>(anchor);
    return {static_cast<float>(i % 3) * 0.5f, 1.0f - static_cast<float>(i / 3) * 0.5f};
}

namespace {

// One decoded character and what the later stages learn about it. The byte range refers to the
// source string, tags included, and links shaping clusters and tag ends back to characters.
struct Char {
    uint32_t cp = 0;
    size_t byte = 0, bytes = 1;
    bool hidden = false; // part of a tag
    bool newline = false;
    bool quad = false;
    float quadSize = 0;
    Rect quadUV{0, 0, 1, 1};
    // Empty means no colour tag applies and the settings' colour is used.
    std::optional<Color> color;
    int size = 0; // UI units
    // Filled by shaping, in pixels:
    bool hasGlyph = false;
    // Meaningful only when hasGlyph is set. A character that shares another's glyph keeps it unset
    // and its advance at zero.
    uint32_t glyph = 0;
    float advance = 0, offsetX = 0, offsetY = 0;
};

// UTF-8 to code points with their byte ranges; a bad byte stands for itself as U+FFFD.
std::vector<Char> Decode(const std::string& s) {
    std::vector<Char> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start a
        // sequence, such as a stray continuation byte.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        uint32_t cp = 0xFFFD;
        if (n == 1) cp = c;
        else if (n > 1 && i + n <= s.size()) {
            // The mask keeps the payload bits of the lead byte, and each continuation byte adds
            // six more. For C3 A9, n is 2, the mask is 1F, C3 leaves 3, and 3 << 6 | 29 gives E9.
            cp = c & (0x7F >> n);
            for (size_t k = 1; k < n; ++k) {
                unsigned char d = static_cast<unsigned char>(s[i + k]);
                if ((d >> 6) != 2) {
                    cp = 0xFFFD, n = 0;
                    break;
                }
                cp = (cp << 6) | (d & 0x3F);
            }
        } else if (n > 1) {
            n = 0; // cut short by the end of the text
        }
        // Consuming a single byte after a failure lets decoding resume at the very next one, so a
        // broken sequence does not swallow a valid character behind it.
        if (n == 0) n = 1, cp = 0xFFFD;
        Char ch;
        ch.cp = cp;
        ch.byte = i;
        ch.bytes = n;
        ch.newline = cp == '\n';
        out.push_back(ch);
        i += n;
    }
    return out;
}

std::optional<Color> ParseColor(std::string v) {
    // One matching pair of quotes is stripped. The size check keeps a lone quote from counting as
    // both ends, which would make the length passed to substr wrap around.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    if (!v.empty() && v[0] == '#') {
        if (v.size() != 7 && v.size() != 9) return std::nullopt;
        for (size_t i = 1; i < v.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(v[i]))) return std::nullopt;
        unsigned long x = std::strtoul(v.c_str() + 1, nullptr, 16);
        // Six digits carry no alpha, so an opaque one is appended: #FF8000 becomes FF8000FF, which
        // reads as red 1, green 128/255, blue 0, alpha 1.
        if (v.size() == 7) x = (x << 8) | 0xff;
        return Color{((x >> 24) & 0xff) / 255.0f, ((x >> 16) & 0xff) / 255.0f, ((x >> 8) & 0xff) / 255.0f,
                     (x & 0xff) / 255.0f};
    }
    struct Named {
        const char* name;
        Color c;
    };
    static const Named kNames[] = {
        {"red", {1, 0, 0, 1}},       {"green", {0, 0.5f, 0, 1}}, {"blue", {0, 0, 1, 1}},
        {"white", {1, 1, 1, 1}},     {"black", {0, 0, 0, 1}},    {"yellow", {1, 0.92f, 0.016f, 1}},
        {"cyan", {0, 1, 1, 1}},      {"magenta", {1, 0, 1, 1}},  {"grey", {0.5f, 0.5f, 0.5f, 1}},
        {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"orange", {1, 0.65f, 0, 1}}, {"clear", {0, 0, 0, 0}},
    };
    // Names match exactly, so "Red" is not found and the tag using it stays visible as text.
    for (const auto& n : kNames)
        if (v == n.name) return n.c;
    return std::nullopt;
}

// "key=value key2=value2": the value of `key`, or nullopt.
std::optional<std::string> Attribute(const std::string& body, const std::string& key) {
    size_t at = 0;
    while ((at = body.find(key + "=", at)) != std::string::npos) {
        // The key must start the body or follow a space, otherwise looking up "x" in "max=3 x=2"
        // would stop at the end of "max" and return 3 instead of 2. An unquoted value also ends at
        // '/', so the closing slash in "size=20/" is left out.
        if (at == 0 || body[at - 1] == ' ') {
            size_t start = at + key.size() + 1, end = start;
            if (start < body.size() && (body[start] == '"' || body[start] == '\'')) {
                end = body.find(body[start], start + 1);
                if (end == std::string::npos) return std::nullopt;
                return body.substr(start + 1, end - start - 1);
            }
            while (end < body.size() && body[end] != ' ' && body[end] != '/') ++end;
            return body.substr(start, end - start);
        }
        at += key.size();
    }
    return std::nullopt;
}

std::optional<float> Number(const std::optional<std::string>& s) {
    if (!s || s->empty()) return std::nullopt;
    char* end = nullptr;
    float v = std::strtof(s->c_str(), &end);
    // The whole string has to be consumed, so "12px" is rejected rather than read as 12, and
    // infinities and NaN are refused before they can reach the layout.
    if (end != s->c_str() + s->size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Marks the characters of recognised tags hidden and gives every character its colour and
// size from the tag stacks.
void ApplyRichText(const std::string& text, std::vector<Char>& chars, int baseSize) {
    // The last entry of each stack is the value in force; an empty stack means the base value.
    // Closing a tag therefore returns to the enclosing one, and tags left open run to the end of
    // the text.
    std::vector<Color> colors;
    std::vector<int> sizes;
    for (size_t i = 0; i < chars.size(); ++i) {
        Char& c = chars[i];
        if (c.cp == '<') {
            // A '<' without a '>' after it, or one whose body is not recognised, falls through and
            // is treated as an ordinary character, so "a < b" draws as written.
            size_t close = text.find('>', c.byte);
            if (close != std::string::npos) {
                std::string body = text.substr(c.byte + 1, close - c.byte - 1);
                bool known = true;
                std::optional<Color> pushColor;
                std::optional<int> pushSize;
                bool popColor = false, popSize = false, quad = false;
                float quadSize = 0;
                Rect quadUV{0, 0, 1, 1};
                // rfind with position 0 is a prefix test: it can match only at the start of the
                // body.
                if (body.rfind("color=", 0) == 0) {
                    pushColor = ParseColor(body.substr(6));
                    known = pushColor.has_value();
                } else if (body == "/color") {
                    popColor = true;
                } else if (body.rfind("size=", 0) == 0) {
                    auto n = Number(body.substr(5));
                    known = n && *n > 0;
                    if (known) pushSize = static_cast<int>(std::lround(*n));
                } else if (body == "/size") {
                    popSize = true;
                } else if (body == "b" || body == "/b" || body == "i" || body == "/i") {
                } else if (body.rfind("quad", 0) == 0 && (body.size() == 4 || body[4] == ' ') && !body.empty() &&
                           body.back() == '/') {
                    quad = true;
                    int cur = sizes.empty() ? baseSize : sizes.back();
                    quadSize = Number(Attribute(body, "size")).value_or(static_cast<float>(cur));
                    quadUV = {Number(Attribute(body, "x")).value_or(0), Number(Attribute(body, "y")).value_or(0),
                              Number(Attribute(body, "width")).value_or(1), Number(Attribute(body, "height")).value_or(1)};
                } else {
                    known = false;
                }
                if (known) {
                    size_t j = i;
                    // The range runs through the '>' itself. These characters get the size in
                    // force before this tag, because the stacks change only afterwards.
                    while (j < chars.size() && chars[j].byte <= close) {
                        chars[j].hidden = true;
                        chars[j].size = sizes.empty() ? baseSize : sizes.back();
                        ++j;
                    }
                    // The '<' record becomes the carrier of the inline quad and the rest of the
                    // tag stays hidden, so the tag still yields one quad per character.
                    if (quad) {
                        c.hidden = false;
                        c.quad = true;
                        c.quadSize = quadSize;
                        c.quadUV = quadUV;
                    }
                    if (pushColor) colors.push_back(*pushColor);
                    if (popColor && !colors.empty()) colors.pop_back();
                    if (pushSize) sizes.push_back(*pushSize);
                    if (popSize && !sizes.empty()) sizes.pop_back();
                    // The loop's own increment then lands on the first character after the tag.
                    i = j - 1;
                    continue;
                }
            }
        }
        if (!colors.empty()) c.color = colors.back();
        c.size = sizes.empty() ? baseSize : sizes.back();
    }
}

// A line covers characters [first, end), including the newline that ends it. The descender is zero
// or negative, being measured upwards from the baseline.
struct Line {
    size_t first = 0, end = 0; // character range
    float width = 0;           // pixels, trailing spaces left out
    float ascender = 0, descender = 0, height = 0; // pixels
};

bool IsSpace(uint32_t cp) { return cp == ' ' || cp == '\t'; }

} // namespace

namespace {
// The bytes of the first kMaxLaidOutCharacters characters, cut before a UTF-8 continuation byte.
size_t LimitedPrefix(const std::string& text) {
    size_t characters = 0, at = 0;
    for (; at < text.size(); ++at) {
        // Continuation bytes are skipped before counting, so the cut falls on a lead byte and
        // never splits a well-formed character.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (characters++ == kMaxLaidOutCharacters) break;
    }
    return at;
}
} // namespace

// Gives the source byte of each character, tags included, using the same decoding as Populate, so
// entry i belongs to quad i. It covers the whole string, without Populate's length limit.
std::vector<size_t> CharacterByteOffsets(const std::string& text) {
    std::vector<size_t> out;
    for (const Char& c : Decode(text)) out.push_back(c.byte);
    return out;
}

bool TextGenerator::Populate(const std::string& text, const TextGenerationSettings& s) {
    m_Verts.clear();
    m_BaseColor.clear();
    m_LineCount = 0;
    m_Preferred = {};
    float scale = s.scaleFactor > 0 ? s.scaleFactor : 1.0f;
    int baseSize = std::max(s.fontSize, 1);
    // A text past the layout limit is laid out up to it: its quads (and so its memory) end
    // there, and what follows draws nothing.
    std::string cut;
    // A string has at least as many bytes as characters, so a byte count within the limit needs no
    // counting. Multi-byte text over it in bytes but not in characters is kept whole.
    if (text.size() > kMaxLaidOutCharacters) cut = text.substr(0, LimitedPrefix(text));
    const std::string& laid = cut.empty() ? text : cut;
    std::vector<Char> chars = Decode(laid);
    for (auto& c : chars) c.size = baseSize;
    if (s.richText) ApplyRichText(laid, chars, baseSize);

    // Faces are requested in whole pixels, at least 1: size 14 at scale 1.5 gives 21. Layout then
    // works in pixels and divides by the scale only on output.
    auto pixelSize = [&](int size) { return std::max(1, static_cast<int>(std::lround(size * scale))); };
    FontLibrary::Face* baseFace = m_Fonts.GetFace(s.font, pixelSize(baseSize));
    // The outputs were cleared above, so a failure leaves them empty rather than holding the
    // previous text.
    if (!baseFace) return false;

    // Shape each run of visible characters that share a size.
    std::vector<FontLibrary::ShapedGlyph> shaped;
    for (size_t i = 0; i < chars.size();) {
        if (chars[i].hidden || chars[i].newline || chars[i].quad) {
            if (chars[i].quad) chars[i].advance = chars[i].quadSize * scale;
            ++i;
            continue;
        }
        // A tag ends the run even when it leaves the size unchanged, because the run is passed on
        // as one contiguous stretch of bytes and must not contain the tag's.
        size_t j = i;
        while (j < chars.size() && !chars[j].hidden && !chars[j].newline && !chars[j].quad &&
               chars[j].size == chars[i].size)
            ++j;
        FontLibrary::Face* face = m_Fonts.GetFace(s.font, pixelSize(chars[i].size));
        std::string run = text.substr(chars[i].byte, chars[j - 1].byte + chars[j - 1].bytes - chars[i].byte);
        m_Fonts.Shape(*face, run, shaped);
        size_t k = i;
        for (const auto& g : shaped) {
            // A cluster is a byte offset within the run; k moves on to the character containing
            // it. If one glyph covers "fi" with cluster 0, 'f' takes the glyph and the whole
            // advance, while 'i' gets nothing and later an empty quad.
            size_t byte = chars[i].byte + g.cluster;
            while (k + 1 < j && chars[k + 1].byte <= byte) ++k;
            Char& c = chars[k];
            if (!c.hasGlyph) {
                c.hasGlyph = true;
                c.glyph = g.glyph;
                c.offsetX = g.offsetX;
                c.offsetY = g.offsetY;
            }
            c.advance += g.advance; // further glyphs of one cluster only move the pen
        }
        i = j;
    }

    // Lines: hard breaks at newlines; with wrapping, soft breaks after the last space that fits.
    float maxWidth = s.generationExtents.x * scale;
    bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap;
    std::vector<Line> lines;
    auto metricsOf = [&](int size) { return m_Fonts.FaceMetrics(*m_Fonts.GetFace(s.font, pixelSize(size))); };
    // Measures characters [first, end) and appends the line. The width is the pen position after
    // the last non-space, so advances 10, 10 and a trailing space of 5 give 20, which keeps
    // aligned text flush.
    auto finish = [&](size_t first, size_t end) {
        Line l;
        l.first = first, l.end = end;
        float pen = 0, width = 0;
        bool any = false;
        for (size_t k = first; k < end; ++k) {
            const Char& c = chars[k];
            if (c.hidden || c.newline) continue;
            FontLibrary::Metrics m = metricsOf(c.size);
            if (!any || m.ascender > l.ascender) l.ascender = std::max(l.ascender, m.ascender);
            l.descender = std::min(l.descender, m.descender);
            l.height = std::max(l.height, m.lineHeight);
            if (c.quad) l.ascender = std::max(l.ascender, c.quadSize * scale);
            any = true;
            pen += c.advance;
            if (!IsSpace(c.cp)) width = pen;
        }
        // A line with nothing visible still needs a height, or blank lines would collapse. It
        // takes the size of its first character, or the base size at the end of the text.
        if (!any) {
            FontLibrary::Metrics m = metricsOf(first < chars.size() ? chars[first].size : baseSize);
            l.ascender = m.ascender, l.descender = m.descender, l.height = m.lineHeight;
        }
        l.width = width;
        lines.push_back(l);
    };
    size_t lineStart = 0, lastSpace = SIZE_MAX;
    float pen = 0;
    for (size_t k = 0; k < chars.size(); ++k) {
        const Char& c = chars[k];
        if (c.newline) {
            finish(lineStart, k + 1);
            lineStart = k + 1, lastSpace = SIZE_MAX, pen = 0;
            continue;
        }
        if (c.hidden) continue;
        // Spaces never cause a break, so they may hang past the edge. The pen > 0 test keeps a
        // character wider than the line from producing an empty line before it, and the small
        // tolerance absorbs float rounding.
        if (wrap && !IsSpace(c.cp) && pen + c.advance > maxWidth + 0.01f && pen > 0) {
            // With a limit of 50 and advances of 10, "abc defg" overflows at 'e'. The break goes
            // after the space, and 'd' is carried over, so the pen restarts at 10. A word with no
            // space before it on the line is split at the overflowing character.
            size_t breakAt = lastSpace != SIZE_MAX ? lastSpace + 1 : k;
            finish(lineStart, breakAt);
            lineStart = breakAt, lastSpace = SIZE_MAX, pen = 0;
            for (size_t q = breakAt; q < k; ++q)
                if (!chars[q].hidden) pen += chars[q].advance;
        }
        if (IsSpace(c.cp)) lastSpace = k;
        pen += c.advance;
    }
    // Runs even for empty text, so there is at least one line.
    finish(lineStart, chars.size());

    // Vertical placement of the block, in pixels relative to the pivot.
    float W = s.generationExtents.x * scale, H = s.generationExtents.y * scale;
    float left = -s.pivot.x * W, bottom = -s.pivot.y * H, top = bottom + H;
    float spacing = s.lineSpacing;
    float total = 0;
    // The first line counts its own extent, later ones their distance from the line above.
    // Ascender 12, descender -3, height 18, spacing 1 and three lines give 15 + 18 + 18 = 51.
    for (size_t i = 0; i < lines.size(); ++i) total += i == 0 ? lines[i].ascender - lines[i].descender : lines[i].height * spacing;
    Vec2 anchor = TextAnchorPivot(s.alignment);
    // With y upwards, a bottom-aligned block starts its own height above the bottom edge, and a
    // centred one half its height above the middle.
    float blockTop = anchor.y >= 1 ? top : anchor.y <= 0 ? bottom + total : bottom + H * 0.5f + total * 0.5f;
    auto snap = [&](float v) { return s.pixelSnap ? std::round(v) : v; };

    m_Verts.reserve((chars.size() + 1) * 4);
    m_BaseColor.reserve(chars.size() + 1);
    // Four coincident vertices draw nothing but hold the character's place in the quad order.
    auto degenerate = [&](float x, float y) {
        UIVertex v{{snap(x) / scale, snap(y) / scale, 0}, s.color, {}, {}};
        for (int q = 0; q < 4; ++q) m_Verts.push_back(v);
        m_BaseColor.push_back(true);
    };
    std::vector<int> lineOf(chars.size(), -1);
    for (size_t li = 0; li < lines.size(); ++li)
        for (size_t k = lines[li].first; k < lines[li].end; ++k) lineOf[k] = static_cast<int>(li);

    float lineTop = blockTop, widest = 0;
    std::vector<float> baselines(lines.size()), starts(lines.size());
    std::vector<bool> shown(lines.size(), true);
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        // Later baselines step down from the previous snapped one, so they must be computed in
        // line order.
        float baseline = li == 0 ? lineTop - l.ascender : baselines[li - 1] - l.height * spacing;
        baselines[li] = snap(baseline);
        float start = anchor.x <= 0 ? left : anchor.x >= 1 ? left + W - l.width : left + (W - l.width) * 0.5f;
        starts[li] = snap(start);
        // Truncation drops whole lines, once the descender falls more than half a pixel below the
        // rectangle.
        if (s.verticalOverflow == VerticalWrapMode::Truncate && baseline + l.descender < bottom - 0.5f) shown[li] = false;
        if (shown[li]) {
            widest = std::max(widest, l.width);
            ++m_LineCount;
        }
        lineTop = baseline + l.descender;
    }
    // The width covers shown lines only, while the height counts truncated ones too.
    m_Preferred = {widest / scale, total / scale};

    size_t li = 0;
    float x = lines.empty() ? left : starts[0];
    for (size_t k = 0; k < chars.size(); ++k) {
        const Char& c = chars[k];
        if (lineOf[k] >= 0 && static_cast<size_t>(lineOf[k]) != li) {
            li = static_cast<size_t>(lineOf[k]);
            x = starts[li];
        }
        float baseline = lines.empty() ? top : baselines[li];
        bool visible = !lines.empty() && shown[li];
        if (c.hidden || c.newline || !visible || (!c.quad && !c.hasGlyph)) {
            degenerate(x, baseline);
            // Visible characters without a glyph still move the pen; tags and newlines take no
            // room.
            if (!c.hidden && !c.newline) x += c.advance;
            continue;
        }
        Color color = c.color.value_or(s.color);
        if (c.quad) {
            float side = c.quadSize * scale;
            // Corners go bottom left, top left, top right, bottom right, the same order as for
            // glyphs below. The square stands on the baseline.
            UIVertex q[4] = {
                {{x / scale, baseline / scale, 0}, color, {c.quadUV.x, c.quadUV.y}, {}},
                {{x / scale, (baseline + side) / scale, 0}, color, {c.quadUV.x, c.quadUV.yMax()}, {}},
                {{(x + side) / scale, (baseline + side) / scale, 0}, color, {c.quadUV.xMax(), c.quadUV.yMax()}, {}},
                {{(x + side) / scale, baseline / scale, 0}, color, {c.quadUV.xMax(), c.quadUV.y}, {}},
            };
            m_Verts.insert(m_Verts.end(), q, q + 4);
            m_BaseColor.push_back(!c.color);
            x += c.advance;
            continue;
        }
        FontLibrary::Face* face = m_Fonts.GetFace(s.font, pixelSize(c.size));
        const FontLibrary::AtlasGlyph& g = m_Fonts.Glyph(*face, c.glyph);
        float ox = snap(x + c.offsetX), oy = snap(baseline + c.offsetY);
        if (g.width <= 0 || g.height <= 0) {
            degenerate(ox, oy);
        } else {
            // The glyph's box is offset from the pen in pixels, then scaled: ox 10, left 1, width
            // 8 and scale 2 give 5.5 to 9.5. Its top is measured up from the baseline.
            float x0 = (ox + g.left) / scale, x1 = (ox + g.left + g.width) / scale;
            float y1 = (oy + g.top) / scale, y0 = (oy + g.top - g.height) / scale;
            UIVertex q[4] = {
                {{x0, y0, 0}, color, {g.uv.x, g.uv.y}, {}},
                {{x0, y1, 0}, color, {g.uv.x, g.uv.yMax()}, {}},
                {{x1, y1, 0}, color, {g.uv.xMax(), g.uv.yMax()}, {}},
                {{x1, y0, 0}, color, {g.uv.xMax(), g.uv.y}, {}},
            };
            m_Verts.insert(m_Verts.end(), q, q + 4);
            // One flag per quad, pushed together with its four vertices so the two arrays stay in
            // step; false marks a colour set by a tag.
            m_BaseColor.push_back(!c.color);
        }
        x += c.advance;
    }
    // Sits at the final pen position, so even empty text yields one quad.
    degenerate(x, lines.empty() ? top : baselines[li]); // the trailing quad
    return true;
}

} // namespace velmor::platform
