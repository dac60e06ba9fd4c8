#pragma once
// The emoji index: which square of the emoji atlas each emoji key names. It is read from the
// built-in text resource "emoji": lines split at "\n", the first a header; empty lines are
// skipped; every other line holds at least six tab-separated fields, field 2 the key and
// fields 4, 5, 6 the square's lower-left corner x, y and its side, in the atlas's texture
// coordinates, as decimal numbers with a point. A malformed line (fewer than six fields, a
// number that does not parse, a key seen before) ends the reading: the entries above it
// stay in use.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/assets/Asset.h"
#include "platform/render/Material.h"

namespace velmor {

namespace platform {
class Engine;
}

struct EmojiInfo {
    float x = 0;
    float y = 0;
    float size = 0;
    int32_t len = 0;
};

using EmojiIndex = std::map<std::string, EmojiInfo, std::less<>>;

struct EmojiIndexParse {
    EmojiIndex entries;
    // Why the reading stopped early, naming the line ("line 4 ...: <text>"); none when every
    // line was read.
    std::optional<std::string> problem;
};

// Reads an index text. A line's trailing "\r" (a file saved with Windows line ends) is not
// part of it. This function can't fail.
EmojiIndexParse ParseEmojiIndex(const std::string& text);

// What every emoji text of an engine shares, loaded on first use and kept for the engine's
// life (Engine::Service<EmojiAssets>()): the index, the atlas (the built-in texture
// resource "emoji") and the material that draws both. Problems are logged once each.
class EmojiAssets {
public:
    explicit EmojiAssets(platform::Engine& engine) : m_Engine(engine) {}

    // Empty, with one warning, when the resource is missing, damaged or holds no entry.
    const EmojiIndex& Index();
    // "UI/ui_emoji" with the atlas as "_EmojiTex" (none when there is no atlas).
    platform::MaterialPtr Material();
    // The atlas, or nullptr when the resources hold none.
    std::shared_ptr<platform::Texture> Atlas() { return Material()->GetTexture("_EmojiTex"); }

    // Warn once per engine about a text whose material has no atlas, and once per key about
    // keys missing from the index.
    void WarnNoAtlas();
    void WarnUnknownKey(const std::string& key);

private:
    std::shared_ptr<platform::Texture> LoadAtlas();

    platform::Engine& m_Engine;
    bool m_IndexLoaded = false;
    EmojiIndex m_Index;
    platform::MaterialPtr m_Material;
    bool m_WarnedNoAtlas = false;
    std::set<std::string, std::less<>> m_WarnedKeys;
};

} // namespace velmor
