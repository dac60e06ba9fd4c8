// The scripts' faces of HttpDownloader, GameManager and ThreadManager, on the real Lua VM
// against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include "host/network/HttpRequests.h"
#include "host/bind/Bindings.h"
#include "host/bind/StartupBindings.h"
#include "host/startup/ScriptedBootFixture.h"
#include "host/startup/ThreadManager.h"
#include "platform/lua/Errors.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/Registry.h"
#include "platform/services/CrashReports.h"
#include "support/HttpTestServer.h"

using namespace velmor;
namespace lua = platform::lua;

namespace {

using StartupBindingTest = test::ScriptedBootTest;

TEST_F(StartupBindingTest, HttpDownloaderFromTheScripts) {
    // The fresh downloader's error is read before Download, and IsDownloading in the same chunk as
    // the call, so no frame has run in between. The callback's globals seen and done are set
    // later, while StepUntilLua steps frames.
    Run(R"(
        d = HttpDownloader.New()
        fresh = d.error
        d:Download(base .. '/file', gm, function(x) seen = x.text; done = x.IsDone end)
        busy = d.IsDownloading
    )");
    EXPECT_EQ(Run("return fresh").AsString(), "unknown");
    EXPECT_TRUE(Run("return busy").AsBool());
    ASSERT_TRUE(StepUntilLua("done"));
    EXPECT_EQ(Run("return seen").AsString(), "payload");
    // The text payload has seven characters, one byte each.
    EXPECT_EQ(Run("return #d.bytes").AsInteger(), 7);
    EXPECT_TRUE(Run("return d.error == nil and d.Progress == 1").AsBool());
    Run("d.IsDownloading = true");
    EXPECT_TRUE(Run("return d.IsDownloading").AsBool()) << "IsDownloading is writable";
    // One argument too many must raise a Lua error that names the constructor. FAIL leaves the
    // test if the call returns normally.
    try {
        Run("HttpDownloader.New(1)");
        FAIL() << "New takes no argument";
    } catch (const lua::LuaException& e) {
        EXPECT_NE(std::string(e.what()).find("invalid arguments to ctor method: HttpDownloader.New"), std::string::npos) << e.what();
    }
}

TEST_F(StartupBindingTest, GameManagerFromTheScripts) {
    Run(R"(
        Velmor.GameManager.SetTarvoUserId('script-user')
        gm:Ping(base .. '/ping', function(a, b) pinged = a .. ':' .. b end)
        gm:PostData(base .. '/post', '\195\169', function(a) posted = a end)
    )");
    // The ping and the post may finish in either order, so the wait needs both globals.
    ASSERT_TRUE(StepUntilLua("pinged and posted"));
    EXPECT_EQ(Run("return pinged").AsString(), "success:pong");
    EXPECT_EQ(Run("return posted").AsString(), "success");
    // The escapes \195\169 are the two UTF-8 bytes of one accented letter. The server receives a
    // single question mark: the replacement goes by character, not by byte.
    EXPECT_EQ(server.PostBodies("/post"), std::vector<std::string>{"?"});
    EXPECT_EQ(app->State<platform::services::CrashReports>().UserId(), "script-user");
    EXPECT_TRUE(Run("return type(gm.CheckExtractResource) == 'function' and type(gm.OnResourceInited) == 'function'").AsBool());
}

TEST_F(StartupBindingTest, ThreadManagerReportsReachLuaOnTheMainThread) {
    Run(R"(
        got = {}
        threads:AddEvent({Key = 'UpdateExtract', evParams = {1, 'two', 3}}, function(name, body)
            got[#got + 1] = name .. ':' .. tostring(body) .. ':' .. Engine.FrameCount()
        end)
    )");
    ASSERT_TRUE(StepUntilLua("#got == 1"));
    // The pattern keeps the first two fields and cuts off the frame number, which depends on
    // timing. A report without a body reaches Lua as nil.
    EXPECT_EQ(Run("return got[1]:match('^[^:]*:[^:]*')").AsString(), "UpdateExtract:nil");
    EXPECT_TRUE(LoggedContaining(platform::LogType::Warning, "Thread evParams: >>3"));
}

} // namespace
