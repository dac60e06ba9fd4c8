// The mixer against real WAV files: what plays where, to the sample, on the fixed clock.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/AudioSource.h"
#include "platform/assets/AssetSamples.h"
#include "platform/assets/Decoders.h"
#include "platform/audio/ClipReader.h"
#include "platform/audio/Mixer.h"
#include "support/EngineFixture.h"
#include "support/WavFile.h"

namespace velmor::platform {
namespace {

using test::kPcmTolerance;
using test::Signal;

constexpr int kRate = Mixer::kDefaultRate;
// An integer division: the rate has to be a multiple of 30, or positions counted in whole engine
// frames would drift from the clock.
constexpr int64_t kFrame = kRate / 30; // output frames per engine frame at 30 frames per second

// Tests follow one pattern: open the output, start sources, step the engine, then close the file
// and compare it with the samples expected at each output frame.
class MixerTest : public test::EngineTest {
protected:
    void SetUp() override {
        engine->Time().SetFrameDuration(1.0 / 30);
        // After this step the time is still 0, so an output opened next has its frame 0 at time 0
        // and Now() gives positions in the file directly.
        engine->Step(); // the first frame takes no time
    }
    Mixer& mixer() { return engine->Service<Mixer>(); }
    // By default the clip has the mixer's own rate, so samples reach the output one to one and can
    // be compared directly.
    std::shared_ptr<SoundClip> Clip(std::vector<float> samples, int channels = 1, int rate = kRate) {
        return std::make_shared<SoundClip>(channels, rate, std::move(samples));
    }
    // The scene owns the object and its source, so the pointer is valid only until that object is
    // destroyed. The source does not play yet.
    AudioSource* Source(std::shared_ptr<SoundClip> clip, bool loop = false) {
        auto* s = scene().CreateObject("speaker")->AddComponent<AudioSource>();
        s->SetClip(std::move(clip));
        s->SetLoop(loop);
        return s;
    }
    // Output frame of the current engine time (the output opened at time 0).
    int64_t Now() const { return std::llround(engine->Time().UnscaledTime() * kRate); }
    // The output must be closed before it is read, so that the file is complete.
    test::WavData Finish() {
        mixer().CloseOutput();
        return test::ReadWav(out);
    }
    // Every frame of [from, to) on both channels is `expected(n)`.
    template <class F>
    void ExpectFrames(const test::WavData& w, int64_t from, int64_t to, F expected, const char* what) {
        // Checked first because reading past the last frame would be out of range. A fatal
        // assertion leaves only this helper, so the calling test goes on with its next range.
        ASSERT_LE(to, w.Frames()) << what;
        for (int64_t n = from; n < to; ++n)
            for (int c = 0; c < 2; ++c)
                ASSERT_NEAR(w.At(n, c), expected(n, c), kPcmTolerance) << what << " at output frame " << n << " channel " << c;
    }
    // The base class is constructed first, so its folder is available to this initializer.
    std::string out = dir.Str() + "/mix.wav";
};

TEST_F(MixerTest, SilentByDefaultWhileSourcesKeepTime) {
    auto clip = Clip(Signal(kRate / 2)); // half a second
    AudioSource* once = Source(clip);
    AudioSource* looping = Source(clip, true);
    once->Play();
    looping->Play();
    engine->StepFrames(12); // 0.4 s
    EXPECT_TRUE(once->IsPlaying());
    EXPECT_NEAR(once->Time(), 0.4, 1e-9);
    // 18 frames at 30 per second make 0.6 s. The half-second clip has ended in one source, while
    // the looping one has wrapped to 0.6 - 0.5 = 0.1.
    engine->StepFrames(6); // 0.6 s
    EXPECT_FALSE(once->IsPlaying()) << "a clip that does not loop stops at its end";
    EXPECT_EQ(once->Time(), 0);
    EXPECT_TRUE(looping->IsPlaying());
    EXPECT_NEAR(looping->Time(), 0.1, 1e-9);
    EXPECT_FALSE(mixer().HasOutput());
    EXPECT_EQ(mixer().FramesWritten(), 0) << "nothing is mixed without an output";

    looping->SetEnabled(false);
    EXPECT_FALSE(looping->IsPlaying()) << "a disabled source is silent";
    once->Play();
    once->SetClip(Clip(Signal(10)));
    EXPECT_FALSE(once->IsPlaying()) << "a new clip stops the source";
}

TEST_F(MixerTest, AClipPlaysFromTheFrameOfPlayAndSilenceFollowsItsEnd) {
    mixer().OpenOutput(out);
    engine->StepFrames(3);
    auto samples = Signal(2000);
    Source(Clip(samples))->Play();
    const int64_t start = Now();
    ASSERT_EQ(start, 3 * kFrame);
    engine->StepFrames(10);
    auto w = Finish();
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.rate, kRate);
    EXPECT_EQ(w.Frames(), 13 * kFrame) << "the file covers the run from its opening";
    ExpectFrames(w, 0, start, [](int64_t, int) { return 0.0f; }, "before Play");
    // Output frame start carries sample 0, so playback begins exactly at the frame of Play,
    // without a delay of one block.
    ExpectFrames(w, start, start + 2000, [&](int64_t n, int) { return samples[size_t(n - start)]; }, "the clip");
    ExpectFrames(w, start + 2000, w.Frames(), [](int64_t, int) { return 0.0f; }, "after the clip's end");
}

TEST_F(MixerTest, StopAndDestructionSilenceASourceFromTheirFrame) {
    mixer().OpenOutput(out);
    auto samples = Signal(1000);
    AudioSource* stopped = Source(Clip(samples), true);
    AudioSource* destroyed = Source(Clip(samples, 1), true);
    // Set before Play, so the source starts at half volume and no ramp disturbs the comparison.
    destroyed->SetVolume(0.5f);
    stopped->Play();
    destroyed->Play();
    const int64_t start = Now();
    engine->StepFrames(2);
    const int64_t stopAt = Now();
    stopped->Stop();
    engine->StepFrames(2);
    const int64_t destroyAt = Now();
    scene().DestroyImmediate(&destroyed->Owner()); // as at the end of the frame that destroys it
    engine->StepFrames(3);
    auto w = Finish();
    // Repeats the 1000-sample clip without a gap: 2500 frames after the start, sample 500 is
    // expected.
    auto loop = [&](int64_t n) { return samples[size_t((n - start) % 1000)]; };
    // Both sources play the same samples in step, so their volumes add up: 1 + 0.5 = 1.5.
    ExpectFrames(w, start, stopAt, [&](int64_t n, int) { return 1.5f * loop(n); }, "both, looping");
    ExpectFrames(w, stopAt, destroyAt, [&](int64_t n, int) { return 0.5f * loop(n); }, "the one left, after Stop");
    ExpectFrames(w, destroyAt, w.Frames(), [](int64_t, int) { return 0.0f; }, "after the destruction");
    // A stopped source stays registered with the mixer, while a destroyed one is removed.
    EXPECT_EQ(mixer().SourceCount(), 1u);
}

TEST_F(MixerTest, ChannelsRatesAndVolumesMix) {
    mixer().OpenOutput(out);
    auto left = Signal(3000, 1), right = Signal(3000, 2), slow = Signal(1500, 3);
    std::vector<float> stereo;
    // Stereo samples are interleaved, left before right within each frame.
    for (size_t i = 0; i < left.size(); ++i) stereo.insert(stereo.end(), {left[i], right[i]});
    Source(Clip(stereo, 2))->Play();
    AudioSource* half = Source(Clip(slow, 1, kRate / 2));
    half->SetVolume(0.5f);
    half->Play();
    const int64_t start = Now();
    engine->StepFrames(1);
    half->SetVolume(0.25f); // ramps over the next block
    const int64_t changed = Now();
    engine->StepFrames(2);
    auto w = Finish();
    auto expected = [&](float volume) {
        return [&, volume](int64_t n, int c) {
            size_t i = size_t(n - start);
            // The mono clip goes to both channels. At half the rate each of its samples covers two
            // output frames: frames 6 and 7 both take slow[3], with no interpolation between
            // neighbours.
            return (c == 0 ? left[i] : right[i]) + volume * slow[i / 2];
        };
    };
    ExpectFrames(w, start, changed, expected(0.5f), "stereo plus a half-rate mono clip");
    // The comparison skips the block right after the change, where the volume is still moving.
    ExpectFrames(w, changed + kFrame, start + 3000, expected(0.25f), "after the volume's ramp");
    // Inside the ramp the mono part's gain moves from 0.5 to 0.25 without a step.
    for (int64_t n = changed; n < changed + kFrame; ++n) {
        // Subtracting the known left channel isolates the mono part, and dividing by its sample
        // recovers the gain. That sample may be near zero, so the quotient counts only after the
        // next check.
        float gain = (w.At(n, 0) - left[size_t(n - start)]) / slow[size_t(n - start) / 2];
        if (std::fabs(slow[size_t(n - start) / 2]) < 0.05f) continue; // too quiet to tell
        // Both bounds allow 0.01 for rounding in the file, which the division by a small sample
        // enlarges. They check the range of the gain, not that it falls steadily.
        ASSERT_LE(gain, 0.5f + 0.01f) << n;
        ASSERT_GE(gain, 0.25f - 0.01f) << n;
    }
}

TEST_F(MixerTest, ADestroyedClipFallsSilent) {
    mixer().OpenOutput(out);
    auto clip = Clip(Signal(5000));
    AudioSource* s = Source(clip);
    s->Play();
    engine->StepFrames(1);
    const int64_t gone = Now();
    // The test and the source were both given this clip, so its memory outlives the call. The
    // source must react to the destroyed state and drop the clip without Stop being called.
    clip->Destroy(); // its bundle unloaded with its objects
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->Clip(), nullptr);
    engine->StepFrames(2);
    auto w = Finish();
    ExpectFrames(w, gone, w.Frames(), [](int64_t, int) { return 0.0f; }, "after the clip was destroyed");
}

// Clips kept encoded (as those too long to decode whole) play as their decoded samples would,
// a window at a time: across loops and a restart (a seek back), at another rate, and with
// silence where the data ends before the length its header declares.
TEST_F(MixerTest, StreamedClipsPlayAsTheirDecodedSamples) {
    const int64_t frames = 3 * ClipReader::kWindowFrames + 123;
    auto samples = Signal(frames), slow = Signal(frames, 4);
    auto Streamed = [&](const std::vector<float>& s, int rate, int64_t declared) {
        auto wav = std::make_shared<const Bytes>(test::WavBytes(dir.Str() + "/s.wav", 1, rate, s));
        return std::make_shared<SoundClip>(wav, 1, rate, declared);
    };
    AudioSource* looping = Source(Streamed(samples, kRate, frames), true);
    AudioSource* shortData = Source(Streamed(slow, kRate / 2, frames + 5000));
    mixer().OpenOutput(out);
    looping->Play();
    shortData->Play();
    const int64_t start = Now();
    engine->StepFrames(20); // past two loops, and past the second clip's data
    EXPECT_TRUE(shortData->IsPlaying()) << "it plays to its declared length";
    looping->Play(); // again from its start
    const int64_t again = Now();
    engine->StepFrames(3);
    auto w = Finish();
    auto second = [&](int64_t n) { return n - start < 2 * frames ? slow[size_t((n - start) / 2)] : 0.0f; };
    ExpectFrames(w, start, again, [&](int64_t n, int) { return samples[size_t((n - start) % frames)] + second(n); },
                 "looping, beside the half-rate clip and the silence after its data");
    ExpectFrames(w, again, w.Frames(), [&](int64_t n, int) { return samples[size_t((n - again) % frames)]; },
                 "played again");
}

// Ogg Vorbis streams too: a looping streamed clip plays what the clip decoded whole holds,
// through each seek back to its start.
TEST_F(MixerTest, AStreamedOggClipLoopsAsItsDecodedSelf) {
    const Bytes ogg = test::SampleSound(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 10000, kRate);
    auto whole = DecodeSoundClip(ogg);
    ASSERT_FALSE(whole->Streamed());
    const int64_t frames = whole->Frames();
    AudioSource* s = Source(std::make_shared<SoundClip>(std::make_shared<const Bytes>(ogg), 1, kRate, frames), true);
    mixer().OpenOutput(out);
    s->Play();
    const int64_t start = Now();
    engine->StepFrames(20); // three loops
    auto w = Finish();
    ExpectFrames(w, start, w.Frames(), [&](int64_t n, int) { return whole->Samples()[size_t((n - start) % frames)]; },
                 "the streamed Ogg clip");
}

TEST_F(MixerTest, AnEngineThatEndsWithItsOutputOpenLeavesACompleteFile) {
    mixer().OpenOutput(out);
    auto samples = Signal(3 * kFrame);
    Source(Clip(samples))->Play();
    engine->StepFrames(2);
    // Ends the engine without CloseOutput, so its teardown has to finish the file. From here on
    // mixer() must not be used, as it goes through the engine.
    engine.reset();
    auto w = test::ReadWav(out);
    ASSERT_EQ(w.Frames(), 2 * kFrame);
    // The clip lasts three engine frames and only two were run, so the last output frame still
    // carries sound; a lost final block could not pass as silence.
    EXPECT_NEAR(w.At(2 * kFrame - 1), samples[2 * kFrame - 1], kPcmTolerance);
}

TEST_F(MixerTest, AnOutputThatCannotBeWrittenSaysWhich) {
    std::string bad = dir.Str() + "/no/such/folder/mix.wav";
    try {
        mixer().OpenOutput(bad);
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
    // A failed opening must leave the mixer without an output, as it was before the call.
    EXPECT_FALSE(mixer().HasOutput());
}

} // namespace
} // namespace velmor::platform
