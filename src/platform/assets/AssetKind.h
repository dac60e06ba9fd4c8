#pragma once
// The kinds of asset a bundle holds, and their names in a bundle's index.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmor::platform {

enum class AssetKind { Template, Sprite, Texture, SoundClip, Font, Text, Manifest };

// "template", "sprite", "texture", "sound", "font", "text", "manifest".
const char* AssetKindName(AssetKind kind);
std::optional<AssetKind> ParseAssetKind(std::string_view name);

// A bundle or an asset inside it that cannot be read. The text names the bundle
// (and the asset) and says what is wrong.
class BundleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace velmor::platform
