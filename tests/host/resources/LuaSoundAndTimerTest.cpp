// Velmor.SoundManager, Velmor.TimerManager and the engine's audio types from scripts, on the
// whole application with built-in sounds made here.
#include <gtest/gtest.h>

#include "host/core/AppFacade.h"
#include "host/core/LaunchSettings.h"
#include "host/core/ManagerName.h"
#include "host/resources/SoundManager.h"
#include "host/scripting/LuaManager.h"
#include "host/startup/FirstScene.h"
#include "platform/assets/BuiltinResources.h"
#include "platform/assets/BundleWriter.h"
#include "platform/io/Files.h"
#include "support/AppFixture.h"
#include "support/WavFile.h"

namespace velmor {
namespace {

// These tests run scripts inside the complete application instead of a bare VM. SetUp writes two
// generated clips into the built-in resource archive, builds the first scene with the game boot
// switched off, and steps the engine so that the managers exist before the Lua manager is fetched.
// The tests then run chunks through Lua() and compare the joined text they return, and the sound
// test also inspects the C++ manager behind it.
class LuaSoundAndTimerTest : public test::AppTest {
protected:
    void SetUp() override {
        MakeApp();
        platform::BundleWriter w(platform::kBuiltinResourcesArchive);
        std::string scratch = dir.Str() + "/scratch.wav";
        // 2205 samples at 22050 per second make 0.1 seconds, which the sound test reads back as
        // "0.10". The scratch path can be reused for the next clip because the bytes have already
        // been returned.
        w.Add("sounds/click", platform::AssetKind::SoundClip, test::WavBytes(scratch, 1, 22050, test::Signal(2205)));
        w.Add("sounds/music", platform::AssetKind::SoundClip, test::WavBytes(scratch, 2, 44100, test::Signal(8820)));
        // Written before the scene is built, so the clips are in place by the time anything looks
        // them up.
        platform::files::WriteBytes(engine().Profile().packagedAssetFolder + "/Resources", w.ToBytes());
        // Has to be set before BuildFirstScene, so that the scene comes up without starting the
        // game.
        app->State<LaunchSettings>().bootGame = false;
        BuildFirstScene(scene());
        engine().Step();
        lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
        ASSERT_TRUE(lua && lua->GetLuaState());
        lua->GetLuaState()->Start();
        engine().Step(); // the managers' first frame: the sound manager's source is added
    }
    // A chunk that returns nothing gives an empty string. A script error leaves as a C++
    // exception, which fails the test unless it is caught.
    std::string Lua(const std::string& code) {
        auto r = lua->GetLuaState()->DoString(code);
        return r.empty() ? std::string() : r[0].ToDisplayString();
    }
    LuaManager* lua = nullptr;
};

TEST_F(LuaSoundAndTimerTest, SoundFromScripts) {
    // Background music is started by name and then requested again as a clip with false, which
    // mutes the track already running. A missing clip loads as nil, and playing nil returns nil
    // without an error. sm has no local, so it stays available to the later chunks.
    EXPECT_EQ(Lua(R"(
        sm = Velmor.LuaHelper.GetSoundManager()
        local click = sm:LoadAudioClip('sounds/click')
        local out = { click.name, string.format('%.2f', click.length), tostring(sm:LoadAudioClip('nothing')) }
        sm:PlayBacksound('sounds/music', true)
        sm:PlayBacksound(sm:LoadAudioClip('sounds/music'), false)
        effect = sm:Play(click)
        table.insert(out, tostring(sm:Play(nil)))
        local source = effect:GetComponent('AudioSource')
        table.insert(out, source.clip.name .. ' ' .. tostring(source.isPlaying) .. ' ' .. source.volume)
        sm:Play(click, 5)
        sm:LoadLocalAudioClip('sounds/click', -1)
        sm:FadeBackground(true)
        sm:StopBackground()
        table.insert(out, tostring(sm:CanPlayBackSound()) .. ' ' .. tostring(sm:CanPlaySoundEffect()))
        return table.concat(out, '|')
    )"),
              "click|0.10|nil|nil|click true 1|true true");
    auto* sm = AppFacade::Instance().GetManager<SoundManager>(ManagerName::Sound);
    EXPECT_EQ(sm->delay_clips.size(), 3u);
    EXPECT_FLOAT_EQ(sm->BackgroundSource()->Volume(), 0.0f) << "the running track muted by the clip form";
    // Stopping ends playback but leaves the clip assigned to the source.
    EXPECT_EQ(sm->BackgroundSource()->Clip()->Name(), "music");
    EXPECT_FALSE(sm->BackgroundSource()->IsPlaying());
    // No arguments, a table in place of a clip, and a path given to Play. PlayBacksound accepts a
    // path as well as a clip, but Play does not.
    for (const char* bad : {"sm:PlayBacksound()", "sm:PlayBacksound({}, true)", "sm:Play('sounds/click')"}) {
        SCOPED_TRACE(bad);
        try {
            Lua(bad);
            // Reached only when the call above did not throw.
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            std::string text = e.what();
            EXPECT_NE(text.find("invalid arguments to method: Velmor.SoundManager."), std::string::npos) << text;
        }
    }
}

// StartTimer overwrites the interval, so the readings go from 1 to the assigned 0.5 and then to 2.
// The four event calls must accept nil quietly, since an error in any of them would end the chunk
// before it returned. The last word shows that TimerInfo is not exposed to scripts.
TEST_F(LuaSoundAndTimerTest, TimersFromScripts) {
    EXPECT_EQ(Lua(R"(
        tm = Engine.Find('GameManager'):GetComponent('TimerManager')
        local out = { tostring(tm.Interval) }
        tm.Interval = 0.5
        table.insert(out, tostring(tm.Interval))
        tm:StartTimer(2)
        table.insert(out, tostring(tm.Interval))
        tm:AddTimerEvent(nil)
        tm:RemoveTimerEvent(nil)
        tm:StopTimerEvent(nil)
        tm:ResumeTimerEvent(nil)
        tm:StopTimer()
        table.insert(out, tostring(Velmor.TimerInfo))
        return table.concat(out, ' ')
    )"),
              "1 0.5 2 nil");
}

} // namespace
} // namespace velmor
