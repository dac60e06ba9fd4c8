#include "platform/assets/Decoders.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/AssetLimits.h"
#include "platform/assets/SoundStream.h"

namespace velmor::platform {

std::shared_ptr<SoundClip> DecodeSoundClip(Bytes data) {
    auto encoded = std::make_shared<const Bytes>(std::move(data));
    std::unique_ptr<SoundStream> stream = OpenSoundStream(encoded);
    const int channels = stream->Channels();
    // The declared length decides: past the limit the clip stays encoded and plays streamed.
    if (stream->DeclaredFrames() > asset_limits::kSoundSamples / channels)
        return std::make_shared<SoundClip>(std::move(encoded), channels, stream->Frequency(), stream->DeclaredFrames());
    // A header that lies is caught while decoding.
    std::vector<float> samples;
    std::vector<float> chunk(size_t(4096) * size_t(channels));
    for (int64_t got; (got = stream->Read(chunk.data(), 4096)) > 0;) {
        if (int64_t(samples.size()) + got * channels > asset_limits::kSoundSamples)
            throw BundleError("sound too long: more than " + std::to_string(asset_limits::kSoundSamples) +
                              " samples decoded, past the length its header declares");
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + got * channels);
    }
    return std::make_shared<SoundClip>(channels, stream->Frequency(), std::move(samples));
}

std::unique_ptr<SoundStream> SoundClip::OpenStream() const {
    return m_Encoded ? OpenSoundStream(m_Encoded) : nullptr;
}

std::shared_ptr<Font> DecodeFont(Bytes data) {
    // FreeType checks every table it reads (it is fuzzed continuously against hostile fonts);
    // a font it opens here is one the text renderer can open too.
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) throw BundleError("cannot check the font: FreeType did not start");
    FT_Face face = nullptr;
    const FT_Error error = data.empty() ? FT_Err_Invalid_Argument
                                        : FT_New_Memory_Face(library, data.data(), static_cast<FT_Long>(data.size()), 0, &face);
    const bool usable = error == 0 && face->num_glyphs > 0 && (face->face_flags & FT_FACE_FLAG_SCALABLE);
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!usable) throw BundleError("not a font: no TrueType or OpenType tables");
    return std::make_shared<Font>(std::move(data));
}

} // namespace velmor::platform
