// The sound manager over real built-in resources (a "Resources" archive of WAV files made
// here with libsndfile) and the real mixer, on the fixed clock at 30 frames per second.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/resources/SoundManager.h"
#include "platform/assets/BuiltinResources.h"
#include "platform/assets/BundleWriter.h"
#include "platform/audio/Mixer.h"
#include "platform/io/Files.h"
#include "support/AppFixture.h"
#include "support/WavFile.h"

namespace velmor {
namespace {

using platform::SceneObject;
using test::kPcmTolerance;
using test::Signal;

constexpr int kRate = platform::Mixer::kDefaultRate;
// Audio frames per rendered frame; a rate of 48000 would give 1600. The sample checks step and
// allow for error in this unit.
constexpr int64_t kFrame = kRate / 30;

// The clock moves 1/30 s with each engine step, so each moment and fade falls on a known frame.
// The three sounds are different signals, which lets a test compare the mix against one sound's
// samples.
class SoundManagerTest : public test::AppTest {
public: // the case tables reach the fixture through lambdas
    // Built-in sounds: "sounds/music" (2 s), "sounds/click" (0.2 s), "sounds/long" (1 s).
    std::vector<float> music = Signal(2 * kRate, 1), click = Signal(kRate / 5, 2), longer = Signal(kRate, 3);

    // A fresh application each time, with no stored settings (table cases call it again).
    void SetUp() override {
        // The old application goes before its folder is wiped, and its settings go with it;
        // otherwise music switched off in one table case would still be off in the next.
        app.reset();
        std::filesystem::remove_all(dir.Str() + "/persistent");
        MakeApp();
        platform::BundleWriter w(platform::kBuiltinResourcesArchive);
        std::string scratch = dir.Str() + "/scratch.wav";
        w.Add("sounds/music", platform::AssetKind::SoundClip, test::WavBytes(scratch, 1, kRate, music));
        w.Add("sounds/click", platform::AssetKind::SoundClip, test::WavBytes(scratch, 1, kRate, click));
        w.Add("sounds/long", platform::AssetKind::SoundClip, test::WavBytes(scratch, 1, kRate, longer));
        platform::files::WriteBytes(engine().Profile().packagedAssetFolder + "/Resources", w.ToBytes());

        engine().Time().SetFrameDuration(1.0 / 30);
        SceneObject* managers = scene().CreateObject("GameManager");
        // One test loads a new scene, which would otherwise destroy this object and the manager
        // with it.
        managers->MarkSurviveSceneChange();
        AppFacade::Instance().AddManager<SoundManager>(ManagerName::Sound);
        sm = AppFacade::Instance().GetManager<SoundManager>(ManagerName::Sound);
        ASSERT_NE(sm, nullptr);
        engine().Step(); // the manager starts: its audio source is added
        ASSERT_NE(sm->BackgroundSource(), nullptr);
    }

    platform::AudioSource& bg() { return *sm->BackgroundSource(); }
    void Allow(const char* key, int value) { engine().Settings().SetInt(key, value); }
    // Loads past the manager, so the clip does not enter its `sounds` table.
    SoundManager::Clip Built(const std::string& path) {
        return engine().Service<platform::BuiltinResources>().Load<platform::SoundClip>(path);
    }
    double SinceLoad() { return engine().Time().TimeSinceSceneLoad(); }
    // Steps frames until `go` is gone; the time since the scene loaded at that frame.
    double RemovedAt(platform::Ref<SceneObject> go, int maxFrames = 400) {
        // The Ref turns false once the object is destroyed. The bound, 400 frames or about 13 s,
        // makes an effect that stays fail the test and not hang it.
        for (int i = 0; i < maxFrames && go; ++i) engine().Step();
        EXPECT_FALSE(go) << "the effect object was not removed";
        return SinceLoad();
    }

    SoundManager* sm = nullptr;
};

// --- background --------------------------------------------------------------------------------

TEST_F(SoundManagerTest, BackgroundTracks) {
    struct Case {
        const char* what;
        std::function<void(SoundManagerTest&)> before; // with "sounds/music" running at 0.3
        std::function<void(SoundManagerTest&)> call;
        const char* clip; // expected clip name ("" none)
        bool playing;
        float volume;
    };
    // 0.3 is neither the full volume nor the muted one, so finding it after the call proves the
    // volume was left alone; a result of 1 or 0 shows it was set.
    auto running = [](SoundManagerTest& t) {
        t.sm->PlayBacksound("sounds/music", true);
        t.bg().SetVolume(0.3f);
    };
    auto nothing = [](SoundManagerTest&) {};
    const Case cases[] = {
        {"the running track, allowed: left as it is", running,
         [](SoundManagerTest& t) { t.sm->PlayBacksound("sounds/music", true); }, "music", true, 0.3f},
        {"the running track, not allowed: muted", running,
         [](SoundManagerTest& t) { t.sm->PlayBacksound("sounds/music", false); }, "music", true, 0.0f},
        {"a new name with music switched off: the track stays, muted", running,
         [](SoundManagerTest& t) {
             // The switch is turned off after the track has started, so the caller's `true` alone
             // is not enough: the setting mutes the old track and keeps the new one from taking
             // its place.
             t.Allow(SoundManager::BackSoundKey, 0);
             t.sm->PlayBacksound("sounds/click", true);
         },
         "music", true, 0.0f},
        {"a new name, allowed: started, looping", nothing,
         [](SoundManagerTest& t) { t.sm->PlayBacksound("sounds/music", true); }, "music", true, 1.0f},
        {"a new name, not allowed by the caller: nothing set, volume from the setting", nothing,
         [](SoundManagerTest& t) { t.sm->PlayBacksound("sounds/music", false); }, "", false, 1.0f},
        {"a path with no clip: no clip set", running,
         [](SoundManagerTest& t) { t.sm->PlayBacksound("sounds/missing", true); }, "", false, 1.0f},
        {"a clip with music switched off: set and started at volume 0", nothing,
         [](SoundManagerTest& t) {
             t.Allow(SoundManager::BackSoundKey, 0);
             t.sm->PlayBacksound(t.Built("sounds/long"), true);
         },
         "long", true, 0.0f},
        {"a clip whose name contains the running track's: the same track", running,
         [](SoundManagerTest& t) {
             auto clip = std::make_shared<platform::SoundClip>(1, kRate, Signal(100));
             // Names are compared by containment: "music_remix" contains "music", so it counts as
             // the track already running and this clip is not taken.
             clip->SetName("music_remix");
             t.sm->PlayBacksound(clip, true);
         },
         "music", true, 0.3f},
        {"no clip: the track is cleared", running,
         [](SoundManagerTest& t) { t.sm->PlayBacksound(SoundManager::Clip(), true); }, "", false, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.before(*this);
        engine().Step();
        c.call(*this);
        auto clip = bg().Clip();
        EXPECT_EQ(clip ? clip->Name() : "", c.clip);
        EXPECT_EQ(bg().IsPlaying(), c.playing);
        EXPECT_FLOAT_EQ(bg().Volume(), c.volume);
        if (c.playing) {
            EXPECT_TRUE(bg().Loop());
        }
    }
}

TEST_F(SoundManagerTest, StopAndFadeNeedATrack) {
    sm->StopBackground();
    sm->FadeBackground(false);
    // 40 frames are 1.33 s, longer than the one-second fade, so a fade wrongly begun would show by
    // now.
    engine().StepFrames(40);
    EXPECT_FLOAT_EQ(bg().Volume(), 1.0f) << "no clip: nothing fades";
    sm->PlayBacksound("sounds/music", true);
    sm->FadeBackground(false);
    engine().StepFrames(15);
    // Half a second in, the ease-out curve is at (1 - 0.5)^2 = 0.25, so the volume is above 0 but
    // already under the 0.5 of a straight line.
    EXPECT_GT(bg().Volume(), 0.0f);
    EXPECT_LT(bg().Volume(), 0.5f);
    engine().StepFrames(16);
    EXPECT_FLOAT_EQ(bg().Volume(), 0.0f) << "one second later";
    sm->FadeBackground(true);
    engine().StepFrames(31);
    EXPECT_FLOAT_EQ(bg().Volume(), 1.0f);
    sm->StopBackground();
    EXPECT_FALSE(bg().IsPlaying());
    EXPECT_NE(bg().Clip(), nullptr) << "stopping keeps the clip";
}

// --- the clip table ---------------------------------------------------------------------------------

TEST_F(SoundManagerTest, ClipsByPathAreKeptOnlyWhenFoundAndOnlyByLoadAudioClip) {
    auto first = sm->LoadAudioClip("sounds/click");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Name(), "click");
    EXPECT_EQ(sm->LoadAudioClip("sounds/click"), first);
    EXPECT_EQ(sm->LoadAudioClip("sounds/missing"), nullptr);
    sm->LoadLocalAudioClip("sounds/long", -1);
    EXPECT_EQ(sm->sounds.size(), 1u) << "a missing clip and a local clip are not stored";
    EXPECT_TRUE(sm->sounds.count("sounds/click"));
}

// --- effects ---------------------------------------------------------------------------------------

TEST_F(SoundManagerTest, EffectsAreRemovedAtTheirMoment) {
    struct Case {
        const char* what;
        // Above 0 this is a moment counted from the scene's load, not a duration: Play at 1.0 with
        // length 5 ends at 5.0, not 6.0. At 0 or below, the clip's own length counts from the
        // call: 0.5 + 0.2 = 0.7.
        float length;
        double playAt;   // seconds since the scene loaded, when Play runs
        double removeAt; // first frame at or after this moment
    };
    const double clickLength = 0.2;
    const Case cases[] = {
        {"no length: the clip's end", -1, 0.5, 0.5 + clickLength},
        {"length 0: the clip's end", 0, 0.5, 0.5 + clickLength},
        {"length 5: the fifth second since the scene loaded", 5, 1.0, 5.0},
        {"a length already past: the next frame", 1, 2.0, 2.0 + 1.0 / 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // A new scene restarts the count that the moments are measured from.
        engine().LoadScene();
        // Added-up steps of 1/30 can end a hair under the target, so without the 1e-9 the loop
        // might run a frame too far.
        engine().StepUntil([&] { return SinceLoad() >= c.playAt - 1e-9; }, 400);
        SceneObject* go = sm->Play(sm->LoadAudioClip("sounds/click"), c.length);
        ASSERT_NE(go, nullptr);
        EXPECT_EQ(go->Parent(), nullptr) << "at the scene root";
        EXPECT_TRUE(go->GetComponent<platform::AudioSource>()->IsPlaying());
        double at = RemovedAt(go);
        // Removal may not come early and may come at most one frame late; 1e-4 covers the rounding
        // of the float moments.
        EXPECT_GE(at, c.removeAt - 1e-4);
        EXPECT_LT(at, c.removeAt + 1.0 / 30 + 1e-4);
        EXPECT_TRUE(sm->delay_clips.empty());
    }
}

TEST_F(SoundManagerTest, OneEffectIsRemovedPerFrame) {
    auto clickClip = sm->LoadAudioClip("sounds/click");
    // Both share the moment 1.0, so both are due in the same frame and only the one-per-frame rule
    // separates them.
    platform::Ref<SceneObject> a = sm->Play(clickClip, 1.0f), b = sm->Play(clickClip, 1.0f);
    engine().StepUntil([&] { return !a; }, 100);
    EXPECT_TRUE(b) << "the second expired effect waits for the next frame";
    const int64_t frame = engine().Time().FrameCount();
    engine().StepUntil([&] { return !b; }, 100);
    EXPECT_EQ(engine().Time().FrameCount(), frame + 1);
}

TEST_F(SoundManagerTest, WhenEffectsDoNotPlay) {
    EXPECT_EQ(sm->Play(nullptr, -1), nullptr) << "no clip and no length";
    platform::Ref<SceneObject> silent = sm->Play(nullptr, 2.0f);
    ASSERT_TRUE(silent) << "no clip with a moment: an object removed at that moment";
    EXPECT_NEAR(RemovedAt(silent), 2.0, 1.0 / 30 + 1e-4);

    Allow(SoundManager::SoundEffectKey, 0);
    // Counted after the silent effect has gone, so its removal can't hide an object made by the
    // calls below. For LoadLocalAudioClip this count is the evidence.
    const size_t objects = scene().ObjectCount();
    EXPECT_EQ(sm->Play(sm->LoadAudioClip("sounds/click"), -1), nullptr);
    sm->LoadLocalAudioClip("sounds/click", -1);
    EXPECT_EQ(scene().ObjectCount(), objects) << "effects switched off create nothing";
    EXPECT_FALSE(sm->CanPlaySoundEffect());
    EXPECT_TRUE(sm->CanPlayBackSound());
}

// --- what is heard ------------------------------------------------------------------------------------

TEST_F(SoundManagerTest, TheMixHoldsTheMusicTheEffectUntilItsRemovalAndTheFade) {
    std::string out = dir.Str() + "/game.wav";
    auto& mixer = engine().Service<platform::Mixer>();
    // The time when the mixer's file opens; subtracting it makes `frameNow` the index of the
    // matching audio frame in the file.
    const double origin = engine().Time().UnscaledTime();
    mixer.OpenOutput(out);
    auto frameNow = [&] { return std::llround((engine().Time().UnscaledTime() - origin) * kRate); };

    sm->PlayBacksound("sounds/music", true);
    const int64_t musicStart = frameNow();
    engine().StepFrames(3);
    // The effect's clip lasts 1 s; its moment, 0.3 s from now, ends it early.
    const float moment = static_cast<float>(SinceLoad() + 0.3);
    platform::Ref<SceneObject> effect = sm->Play(sm->LoadAudioClip("sounds/long"), moment);
    const int64_t effectStart = frameNow();
    RemovedAt(effect);
    const int64_t removed = frameNow(); // the object went at the end of the frame before
    engine().StepFrames(5);
    sm->FadeBackground(false);
    const int64_t fadeStart = frameNow();
    engine().StepFrames(45);
    mixer.CloseOutput();
    auto w = test::ReadWav(out);

    // The track loops, and the recording runs past its 2 s, so the index wraps at the end of the
    // signal. `n` must not be below musicStart, which would make the index negative.
    auto m = [&](int64_t n) { return music[size_t((n - musicStart) % int64_t(music.size()))]; };
    for (int64_t n = musicStart; n < effectStart; ++n) ASSERT_NEAR(w.At(n), m(n), kPcmTolerance) << n;
    EXPECT_NEAR(double(removed - effectStart) / kRate, 0.3, 1.0 / 30 + 1e-3);
    // The mix must be the plain sum of both sounds. The check stops one rendered frame before
    // `removed`, leaving the frame in which the object goes unjudged.
    for (int64_t n = effectStart; n < removed - kFrame; ++n)
        ASSERT_NEAR(w.At(n), m(n) + longer[size_t(n - effectStart)], kPcmTolerance) << "the effect at " << n;
    for (int64_t n = removed; n < fadeStart; ++n) ASSERT_NEAR(w.At(n), m(n), kPcmTolerance) << "after the removal, at " << n;

    // The fade: the music's gain per frame falls without rising again, follows the tween's
    // curve (ease-out quadratic from 1 to 0: (1 - p)^2) within a frame or two, and is 0 after.
    double previous = 1.0;
    for (int64_t block = fadeStart; block + kFrame <= w.Frames(); block += kFrame) {
        double signal = 0, mixed = 0;
        for (int64_t n = block; n < block + kFrame; ++n) {
            signal += double(m(n)) * m(n);
            mixed += double(w.At(n)) * m(n);
        }
        // Projects the recording on the music: if every sample is g times the music, the quotient
        // is (g * signal) / signal = g. Half volume gives 0.5.
        double gain = mixed / signal;
        double p = double(block + kFrame / 2 - fadeStart) / kRate; // seconds into the fade
        auto curve = [](double s) { return s >= 1 ? 0.0 : s <= 0 ? 1.0 : (1 - s) * (1 - s); };
        EXPECT_LE(gain, previous + 1e-3) << "the fade rose at " << p << " s";
        // The upper bound is the curve 2.5 frames earlier, so the volume may lag but not lead. At
        // p = 0.5 the gain must lie between 0.25 - 0.01 = 0.24 and about 0.34 + 0.01 = 0.35.
        EXPECT_LE(gain, curve(p - 2.5 / 30) + 0.01) << p;
        EXPECT_GE(gain, curve(p) - 0.01) << p;
        previous = gain;
    }
    // 45 frames are 1.5 s, so the last block lies well after the fade's second.
    EXPECT_NEAR(previous, 0.0, 1e-3) << "silent once faded out";
}

} // namespace
} // namespace velmor
