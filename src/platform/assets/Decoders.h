#pragma once
// Decoding of asset data. Each throws BundleError saying why the data is unusable.
#include <memory>

#include "platform/assets/Asset.h"

namespace velmor::platform {

// Ogg Vorbis (libvorbisfile), WAV and the other formats libsndfile reads, at most
// asset_limits::kSoundSamples samples (the declared length is checked first).
std::shared_ptr<SoundClip> DecodeSoundClip(const Bytes& data);
// Checks with FreeType that the data is a scalable TrueType/OpenType font with glyphs.
std::shared_ptr<Font> DecodeFont(Bytes data);

} // namespace velmor::platform
