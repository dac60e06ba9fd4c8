/*
 * Renders the registered sources into one stereo block per engine frame and writes it to the open
 * output. Opening an output installs a frame hook that calls RenderUntil, which turns the clock
 * into a target frame number and has MixSource add each audible source to the block. Sources are
 * held as plain pointers, so each must be removed before it is destroyed. Volume and reader state
 * live in the source between blocks, and the mixer updates them there.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSource.h"
#include "platform/audio/SoundFileWriter.h"

namespace velmor::platform {

Mixer::Mixer(Engine& engine) : m_Engine(engine) {}

Mixer::~Mixer() {
    // Sources outlive nothing here: the scene's objects are gone before the engine's services.
    for (AudioSource* s : m_Sources) s->m_Mixer = nullptr;
    // Unlike CloseOutput, this finishes the file without rendering the time since the last block.
    if (m_Writer) {
        m_Engine.RemoveFrameHook(m_Hook);
        m_Writer->Close();
    }
}

void Mixer::Add(AudioSource* source) { m_Sources.push_back(source); }

void Mixer::Remove(AudioSource* source) { std::erase(m_Sources, source); }

void Mixer::OpenOutput(const std::string& path, int sampleRate) {
    CloseOutput();
    m_Writer = std::make_unique<SoundFileWriter>(path, kChannels, sampleRate);
    m_Rate = sampleRate;
    m_Origin = m_Engine.Time().UnscaledTime();
    m_Written = 0;
    // The last rendered volume belongs to an earlier output or none, so each source begins at its
    // current volume without a ramp.
    for (AudioSource* s : m_Sources) s->m_Fresh = true;
    m_Hook = m_Engine.AddFrameHook(Engine::HookPoint::EarlyFrame,
                                   [this] { RenderUntil(m_Engine.Time().UnscaledTime()); });
}

void Mixer::CloseOutput() {
    if (!m_Writer) return;
    RenderUntil(m_Engine.Time().UnscaledTime());
    m_Engine.RemoveFrameHook(m_Hook);
    m_Writer->Close();
    m_Writer.reset();
}

void Mixer::RenderUntil(double time) {
    // Counting from the origin keeps rounding from adding up: at 44100 Hz, four frames of 1/144 s
    // end at 1225, not at 4 * 306 = 1224.
    const int64_t target = std::llround((time - m_Origin) * m_Rate);
    const int64_t count = target - m_Written;
    if (count <= 0) return;
    m_Block.assign(static_cast<size_t>(count * kChannels), 0.0f);
    for (AudioSource* s : m_Sources) {
        // A silent source's rendered volume follows its setting, so no old value is left to ramp
        // from.
        if (s->Audible()) MixSource(*s, m_Written, count, m_Block.data());
        else s->m_RenderedVolume = s->m_Volume;
        if (!s->Clip()) s->m_Reader.reset(); // its bundle went: the decoder goes too
    }
    m_Writer->Write(m_Block.data(), count);
    m_Written = target;
}

void Mixer::MixSource(AudioSource& s, int64_t first, int64_t count, float* out) {
    std::shared_ptr<SoundClip> shared = s.Clip();
    const SoundClip& clip = *shared;
    const int64_t frames = clip.Frames();
    const int channels = clip.Channels();
    if (frames <= 0 || channels <= 0) return;
    // The mix loop reads decoded samples through a bare pointer up to frames * channels, so a
    // shorter buffer is refused here.
    if (!clip.Streamed() && clip.Samples().size() < static_cast<size_t>(frames * channels)) return;

    // Output frame n plays clip frame floor((n - start) * ratio); the tolerance keeps a start
    // that falls on an output frame from rounding to the frame before.
    const double start = (s.m_Start - m_Origin) * m_Rate;
    const double ratio = static_cast<double>(clip.Frequency()) / m_Rate;
    // Negative when the source starts after the block's first frame. With equal rates, a start at
    // 306.25 and first = 306, this is about -0.25, which floors to -1: one output frame is skipped
    // and the clip begins at 307.
    const double first0 = (static_cast<double>(first) - start) * ratio + 1e-6;
    const float v0 = s.m_Fresh ? s.m_Volume : s.m_RenderedVolume;
    // With i + 1 as the factor, the block's last frame lands on the new volume: from 0 to 1 over
    // four frames gives 0.25, 0.5, 0.75, 1.
    const float dv = (s.m_Volume - v0) / static_cast<float>(count);
    const int right = channels > 1 ? 1 : 0;
    // frameAt(at): the clip's frame, or nullptr past the end of a streamed clip's data (the
    // rest is silent). One loop for both kinds, made twice so a decoded clip pays no check.
    auto mix = [&](auto frameAt) {
        auto add = [&](int64_t i, int64_t at) {
            const float volume = v0 + dv * static_cast<float>(i + 1);
            const float* frame = frameAt(at);
            if (!frame) return false;
            out[i * kChannels] += frame[0] * volume;
            out[i * kChannels + 1] += frame[right] * volume;
            return true;
        };
        if (clip.Frequency() == m_Rate) {
            // Same rate: one clip frame per output frame.
            int64_t at = static_cast<int64_t>(std::floor(first0));
            int64_t i = at < 0 ? -at : 0;
            at += i;
            if (s.m_Loop) at %= frames;
            for (; i < count; ++i, ++at) {
                if (at >= frames) {
                    if (!s.m_Loop) break;
                    at = 0;
                }
                // Missing data ends a clip that plays once, but a looping one goes on, since
                // frames are there again after it wraps.
                if (!add(i, at) && !s.m_Loop) break;
            }
        } else {
            for (int64_t i = 0; i < count; ++i) {
                // Worked out afresh from i, so rounding does not build up over the block. A 22050
                // Hz clip in a 44100 Hz output has ratio 0.5 and plays each frame twice.
                int64_t at = static_cast<int64_t>(std::floor(first0 + static_cast<double>(i) * ratio));
                if (at < 0) continue;
                if (at >= frames) {
                    if (!s.m_Loop) break;
                    at %= frames;
                }
                if (!add(i, at) && !s.m_Loop) break;
            }
        }
    };
    if (clip.Streamed()) {
        // The reader holds its clip alive, so a different clip cannot turn up at the same address
        // and be taken for it.
        if (!s.m_Reader || &s.m_Reader->Clip() != &clip) s.m_Reader = std::make_unique<ClipReader>(shared);
        ClipReader& reader = *s.m_Reader;
        mix([&reader](int64_t at) { return reader.Frame(at); });
        if (std::string problem = reader.TakeProblem(); !problem.empty())
            m_Engine.Log().Warning("Sound " + clip.Name() + ": " + problem + "; it plays silent from there");
    } else {
        const float* samples = clip.Samples().data();
        mix([samples, channels](int64_t at) { return samples + at * channels; });
    }
    s.m_RenderedVolume = s.m_Volume;
    s.m_Fresh = false;
}

} // namespace velmor::platform
