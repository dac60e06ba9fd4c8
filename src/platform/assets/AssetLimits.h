#pragma once
// What a bundle's assets may hold, checked from their declared sizes before anything is
// allocated, so a small hostile file (a decompression bomb) is refused instead of filling
// memory: every limit keeps one asset's decoded form well under 256 MiB.
#include <cstddef>
#include <cstdint>

namespace velmor::platform::asset_limits {

// Textures: PNG or JPEG within the image limits of platform/io/ImageCodec.h.
// Sound clips: at most 24 Mi samples decoded (96 MiB of floats: over four minutes of
// 48 kHz stereo); a clip declared longer stays encoded and is decoded as it plays.
inline constexpr int64_t kSoundSamples = int64_t(24) << 20;
// One entry's bytes in a bundle: JSON (templates, sprites, the manifest) 8 MiB, the rest 64 MiB.
inline constexpr uint64_t kJsonEntryBytes = 8ull << 20;
inline constexpr uint64_t kEntryBytes = 64ull << 20;
// Scene objects in one template.
inline constexpr size_t kTemplateNodes = 100000;

} // namespace velmor::platform::asset_limits
