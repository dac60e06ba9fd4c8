// The mixer's cost: eight looping stereo sources at 44100 Hz mixed into the WAV output, one
// second of sound (30 engine frames) per iteration, beside the loop a careful user would
// write for the same sum (incremental indices, one gain per source) into the same writer.
// Reports seconds of sound mixed per second and the ratio mixer / hand-written loop.
//
//   build/bench/bench_audio_mix
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SoundFileWriter.h"
#include "platform/engine/Engine.h"

using namespace velmor::platform;

namespace {

constexpr int kRate = Mixer::kDefaultRate;
constexpr int kSources = 8;

std::shared_ptr<SoundClip> MakeClip(int seed) {
    std::vector<float> s(static_cast<size_t>(kRate) * 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>((i * 37 + seed * 11) % 101) / 404.0f - 0.125f;
    return std::make_shared<SoundClip>(2, kRate, std::move(s));
}

// One second of the hand-written sum: sources from frame 0, looping, fixed gains.
void HandMix(const std::vector<std::shared_ptr<SoundClip>>& clips, SoundFileWriter& out, std::vector<float>& block,
             int64_t& position) {
    const int64_t frames = kRate;
    block.assign(static_cast<size_t>(frames) * 2, 0.0f);
    for (const auto& clip : clips) {
        const float* s = clip->Samples().data();
        const int64_t length = clip->Frames();
        int64_t at = position % length;
        for (int64_t i = 0; i < frames; ++i) {
            block[size_t(i * 2)] += s[at * 2] * 0.5f;
            block[size_t(i * 2 + 1)] += s[at * 2 + 1] * 0.5f;
            if (++at == length) at = 0;
        }
    }
    out.Write(block.data(), frames);
    position += frames;
}

void BM_MixOneSecond(benchmark::State& state) {
    std::vector<std::shared_ptr<SoundClip>> clips;
    for (int i = 0; i < kSources; ++i) clips.push_back(MakeClip(i));
    EngineOptions options;
    options.profile.persistentDataFolder = "/tmp/velmor-bench-audio";
    Engine engine(options);
    engine.Time().SetFrameDuration(1.0 / 30);
    engine.Step();
    for (auto& clip : clips) {
        auto* s = engine.GetScene().CreateObject("speaker")->AddComponent<AudioSource>();
        s->SetClip(clip);
        s->SetLoop(true);
        s->SetVolume(0.5f);
        s->Play();
    }
    const std::string mixPath = "/tmp/velmor-bench-mix.wav", handPath = "/tmp/velmor-bench-hand.wav";
    engine.Service<Mixer>().OpenOutput(mixPath);
    SoundFileWriter hand(handPath, 2, kRate);
    std::vector<float> block;
    int64_t handPosition = 0;
    double mixSeconds = 0, handSeconds = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = Clock::now();
        engine.StepFrames(30);
        auto t1 = Clock::now();
        HandMix(clips, hand, block, handPosition);
        auto t2 = Clock::now();
        mixSeconds += std::chrono::duration<double>(t1 - t0).count();
        handSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    engine.Service<Mixer>().CloseOutput();
    hand.Close();
    state.counters["sound_s_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) / mixSeconds);
    state.counters["hand_sound_s_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) / handSeconds);
    state.counters["ratio_mixer_over_hand"] = mixSeconds / handSeconds;
    std::remove(mixPath.c_str());
    std::remove(handPath.c_str());
}
BENCHMARK(BM_MixOneSecond)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
