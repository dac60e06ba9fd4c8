#pragma once
// The engine's mixer (one per engine: Engine::Service<Mixer>()): the sum of every playing
// AudioSource, each scaled by its volume, on the engine's unscaled clock.
//
// Silent by default: nothing is computed until an output is opened. With an output, each
// frame (at the start, once the clock has advanced) renders the time since the previous
// frame as the sources stood at the end of that frame, so a source started, stopped or
// destroyed in frame k is heard from frame k's time on, to the sample. A volume that
// changed during a frame ramps linearly over the block instead of stepping. Clips play at
// their own rate (nearest sample when it differs from the output's); mono clips go to both
// channels, others give their first two. A streamed clip is decoded as each source plays it
// (ClipReader.h); data that ends early or turns out damaged plays silent, with a warning.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"

namespace velmor::platform {

class AudioSource;
class SoundFileWriter;

class Mixer {
public:
    static constexpr int kChannels = 2;
    static constexpr int kDefaultRate = 44100;

    explicit Mixer(Engine& engine);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Writes the mix from now on to a WAV file (16-bit stereo) until CloseOutput. The file
    // starts at the current engine time. Throws std::runtime_error naming the file when it
    // cannot be created.
    void OpenOutput(const std::string& path, int sampleRate = kDefaultRate);
    // Renders up to the current time and finishes the file. Nothing when no output is open.
    void CloseOutput();
    bool HasOutput() const { return m_Writer != nullptr; }
    // Output frames written so far.
    int64_t FramesWritten() const { return m_Written; }

    // Sources register themselves while they exist.
    void Add(AudioSource* source);
    void Remove(AudioSource* source);
    size_t SourceCount() const { return m_Sources.size(); }

private:
    void RenderUntil(double time);
    void MixSource(AudioSource& s, int64_t first, int64_t count, float* out);

    Engine& m_Engine;
    std::vector<AudioSource*> m_Sources;
    std::unique_ptr<SoundFileWriter> m_Writer;
    Engine::HookId m_Hook = 0;
    int m_Rate = kDefaultRate;
    double m_Origin = 0;   // engine time of output frame 0
    int64_t m_Written = 0; // output frames rendered
    std::vector<float> m_Block;
};

} // namespace velmor::platform
