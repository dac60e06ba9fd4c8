#pragma once
// Decoding of asset data. Each throws BundleError saying why the data is unusable.
#include <memory>

#include "platform/assets/Asset.h"

namespace velmor::platform {

// OGG/Vorbis (stb_vorbis), WAV and the other formats libsndfile reads.
std::shared_ptr<SoundClip> DecodeSoundClip(const Bytes& data);
// Checks that the data is a TrueType/OpenType font.
std::shared_ptr<Font> DecodeFont(Bytes data);

} // namespace velmor::platform
