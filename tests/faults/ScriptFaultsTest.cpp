// Scripts that do what scripts do: start transfers without keeping the object, collect
// garbage at the worst moment. The host never frees what a running transfer needs and never
// loses a callback.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/scripting/bind/Bindings.h"
#include "host/scripting/bind/StartupBindings.h"
#include "host/startup/BootFixture.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/Registry.h"
#include "support/HttpTestServer.h"

namespace velmor::test {
namespace {

namespace lua = platform::lua;

class ScriptFaults : public BootTest {
protected:
    HttpTestServer server;
    std::unique_ptr<lua::LuaState> L;

    void SetUp() override {
        server.Serve("/file", "payload");
        server.AcceptPosts("/post");
        server.Start();
        Boot(GamePackage().Place(dir, platform::RuntimePlatform::LinuxPlayer));
        ASSERT_TRUE(RunBoot());
        L = std::make_unique<lua::LuaState>();
        lua::Registry r(*L);
        BindEngineTypes(r);
        BindCoreComponents(r);
        BindHttpDownloader(r);
        BindGameManager(r);
        L->SetGlobal("gm", lua::LuaValue::Object(gm()));
        L->SetGlobal("base", server.Url(""));
    }
    void TearDown() override {
        L.reset();
        app.reset();
        server.Stop();
    }
    lua::LuaValue Run(const std::string& code) {
        auto r = L->DoString(code);
        return r.empty() ? lua::LuaValue() : r[0];
    }
};

TEST_F(ScriptFaults, DownloadersNobodyKeepsStillCallBack) {
    Run(R"(
        calls, good, kept = 0, 0, nil
        for i = 1, 6 do
            HttpDownloader.New():Download(base .. '/file', gm, function(d)
                collectgarbage('collect')
                calls = calls + 1
                if d.IsDone and d.text == 'payload' then good = good + 1 else lasterr = tostring(d.error) .. '/' .. tostring(d.IsDone) .. '/' .. d.text end
                kept = d
            end)
            collectgarbage('collect')
        end
        HttpDownloader.New():Upload(base .. '/post', gm, 'text', function(d)
            collectgarbage('collect')
            uploaded = d.IsDone
        end)
    )");
    // Frames are paced a little so the transfers' stall timer, which counts engine time,
    // does not run out while the connections are served on loopback.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Run("return calls == 6 and uploaded ~= nil").IsTruthy() && std::chrono::steady_clock::now() < deadline) {
        engine().Step();
        Run("collectgarbage('collect')");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(Run("return calls == 6 and uploaded ~= nil").IsTruthy()) << Run("return calls").ToDisplayString();
    EXPECT_EQ(Run("return good").AsInteger(), 6) << Run("return lasterr").ToDisplayString();
    EXPECT_TRUE(Run("return uploaded").AsBool());
    engine().StepFrames(3);
    Run("collectgarbage('collect')");
    EXPECT_EQ(Run("return kept.text").AsString(), "payload") << "a downloader kept from its callback stays valid";
}

} // namespace
} // namespace velmor::test
