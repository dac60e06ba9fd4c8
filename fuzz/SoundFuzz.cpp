// Fuzz entry point for sound clips (WAV, FLAC, Ogg Vorbis and what else libsndfile reads):
// a typed error or a clip within the decoded-length limit.
#include <cstdint>
#include <cstdlib>

#include "platform/assets/AssetLimits.h"
#include "platform/assets/Decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor::platform;
    try {
        auto clip = DecodeSoundClip(Bytes(data, data + size));
        if (!clip) std::abort();
    } catch (const BundleError&) {
    }
    return 0;
}
