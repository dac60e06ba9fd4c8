/*
 * Translates asset kinds to index names and back through one shared table, so both directions
 * agree; a kind without a row reads as "unknown".
 */
#include "platform/assets/AssetKind.h"

namespace velmor::platform {

namespace {
constexpr std::pair<AssetKind, const char*> kNames[] = {
    {AssetKind::Template, "template"}, {AssetKind::Sprite, "sprite"}, {AssetKind::Texture, "texture"},
    {AssetKind::SoundClip, "sound"},   {AssetKind::Font, "font"},     {AssetKind::Text, "text"},
    {AssetKind::Manifest, "manifest"},
};
} // namespace

const char* AssetKindName(AssetKind kind) {
    for (auto& [k, n] : kNames)
        if (k == kind) return n;
    return "unknown";
}

// The match is exact, case included: "Texture" gives none.
std::optional<AssetKind> ParseAssetKind(std::string_view name) {
    for (auto& [k, n] : kNames)
        if (name == n) return k;
    return std::nullopt;
}

} // namespace velmor::platform
