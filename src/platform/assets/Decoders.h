#pragma once
// Decoding of asset data. Each throws BundleError saying why the data is unusable.
#include <memory>

#include "platform/assets/Asset.h"

namespace velmor::platform {

// Ogg Vorbis (libvorbisfile), WAV, FLAC and the other formats libsndfile reads (SoundStream.h),
// decoded whole up to asset_limits::kSoundSamples samples; a longer clip (by its declared
// length) keeps its encoded bytes and streams as it plays.
std::shared_ptr<SoundClip> DecodeSoundClip(Bytes data);
// Checks with FreeType that the data is a scalable TrueType/OpenType font with glyphs.
std::shared_ptr<Font> DecodeFont(Bytes data);

} // namespace velmor::platform
