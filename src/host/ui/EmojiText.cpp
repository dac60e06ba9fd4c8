#include "host/ui/EmojiText.h"

#include <algorithm>

#include <re2/re2.h>

#include "platform/engine/Engine.h"
#include "platform/ui/TextGenerator.h"

namespace velmor {

using platform::UIVertex;
using platform::Vec2;

namespace {

// Read byte by byte (Latin-1), so that text which is not valid UTF-8 still matches the way
// its bytes read; a tag does not span a line break.
const RE2& QuadTag() {
    static const RE2 re("<quad name=([a-zA-Z0-9]+).*?>", [] {
        RE2::Options o;
        o.set_encoding(RE2::Options::EncodingLatin1);
        o.set_log_errors(false);
        return o;
    }());
    return re;
}

} // namespace

std::vector<EmojiText::Placement> EmojiText::FindEmoji(const std::string& text, const EmojiIndex& index,
                                                       std::vector<std::string>* unknown) {
    std::vector<Placement> out;
    const RE2& re = QuadTag();
    re2::StringPiece input(text.data(), text.size());
    re2::StringPiece match[2];
    std::vector<size_t> starts; // the byte where each character begins, made on the first match
    for (size_t pos = 0; pos < text.size() && re.Match(input, pos, text.size(), RE2::UNANCHORED, match, 2);) {
        size_t at = static_cast<size_t>(match[0].data() - text.data());
        pos = at + match[0].size();
        std::string key(match[1].data(), match[1].size());
        auto it = index.find(key);
        if (it == index.end()) {
            if (unknown) unknown->push_back(std::move(key));
            continue;
        }
        if (starts.empty()) starts = platform::CharacterByteOffsets(text);
        // A tag begins with '<', so it begins a character.
        size_t character = static_cast<size_t>(std::lower_bound(starts.begin(), starts.end(), at) - starts.begin());
        EmojiInfo info = it->second;
        info.len = 1;
        out.push_back({character, info});
    }
    return out;
}

void EmojiText::OnCreate() {
    Text::OnCreate();
    // A template builds its objects before they wake, so its material may be set already.
    if (!HasOwnMaterial()) SetMaterial(GetEngine().Service<EmojiAssets>().Material());
}

void EmojiText::GiveMaterialTheAtlas() {
    EmojiAssets& assets = GetEngine().Service<EmojiAssets>();
    platform::MaterialPtr m = GetMaterial();
    if (!HasOwnMaterial() || m == assets.Material() || m->GetTexture("_EmojiTex")) return;
    if (auto atlas = assets.Atlas()) {
        m->SetTexture("_EmojiTex", std::move(atlas));
        SetVerticesDirty();
    }
}

void EmojiText::PopulateMesh(platform::VertexList& out, const platform::Rect& rect) {
    const platform::TextGenerator* layout = Layout(rect);
    if (!layout) return; // no font
    EmojiAssets& assets = GetEngine().Service<EmojiAssets>();
    const EmojiIndex& index = assets.Index();
    std::vector<Placement> emoji;
    if (SupportRichText()) {
        std::vector<std::string> unknown;
        emoji = FindEmoji(GetText(), index, &unknown);
        if (!index.empty()) // else the index's own warning says it all
            for (const auto& key : unknown) assets.WarnUnknownKey(key);
    }
    if (!emoji.empty() && !GetMaterial()->GetTexture("_EmojiTex")) {
        assets.WarnNoAtlas();
        emoji.clear();
    }

    const auto& verts = layout->Verts();
    size_t quads = verts.size() / 4;
    if (quads == 0) return;
    --quads; // the trailing quad draws nothing
    // Shifts the text so that its anchor point sits on a whole screen pixel.
    Vec2 anchor = platform::TextAnchorPivot(Alignment());
    Vec2 point{rect.x + rect.width * anchor.x, rect.y + rect.height * anchor.y};
    Vec2 snapped = PixelAdjustPoint(point);
    Vec2 offset{snapped.x - point.x, snapped.y - point.y};

    out.reserve(quads * 6);
    size_t next = 0;
    for (size_t q = 0; q < quads; ++q) {
        UIVertex c[4] = {verts[q * 4], verts[q * 4 + 1], verts[q * 4 + 2], verts[q * 4 + 3]};
        TintQuad(*layout, q, c);
        if (next < emoji.size() && emoji[next].character == q) {
            // Corners: bottom-left, top-left, top-right, bottom-right.
            const EmojiInfo& e = emoji[next++].info;
            float right = c[0].position.x + (c[1].position.y - c[0].position.y);
            c[2].position.x = c[3].position.x = right;
            float inset = e.size * 0.03125f * 0.5f; // keeps bilinear filtering inside the square
            c[0].uv1 = {e.x + inset, e.y + inset};
            c[1].uv1 = {e.x + inset, e.y + e.size - inset};
            c[2].uv1 = {e.x + e.size - inset, e.y + e.size - inset};
            c[3].uv1 = {e.x + e.size - inset, e.y + inset};
        }
        for (auto& v : c) v.position.x += offset.x, v.position.y += offset.y;
        AddQuad(out, c);
    }
}

} // namespace velmor
