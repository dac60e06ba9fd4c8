#pragma once
// A booted application beside a Lua state with the start-up faces bound (engine types, core
// components, HttpDownloader, GameManager, ThreadManager) and a real HTTP server on 127.0.0.1.
// The globals `gm`, `threads` and `base` (the server's address) are set.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/bind/Bindings.h"
#include "host/bind/StartupBindings.h"
#include "host/startup/BootFixture.h"
#include "host/startup/ThreadManager.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/Registry.h"
#include "support/HttpTestServer.h"

namespace velmor::test {

class ScriptedBootTest : public BootTest {
protected:
    HttpTestServer server;
    std::unique_ptr<platform::lua::LuaState> L;

    void SetUp() override {
        server.Serve("/file", "payload");
        server.Serve("/ping", "pong");
        server.AcceptPosts("/post");
        server.Start();
        Boot(GamePackage().Place(dir, platform::RuntimePlatform::LinuxPlayer));
        ASSERT_TRUE(RunBoot());
        L = std::make_unique<platform::lua::LuaState>();
        platform::lua::Registry r(*L);
        BindEngineTypes(r);
        BindCoreComponents(r);
        BindHttpDownloader(r);
        BindGameManager(r);
        BindThreadManager(r);
        L->SetGlobal("gm", platform::lua::LuaValue::Object(gm()));
        L->SetGlobal("threads", platform::lua::LuaValue::Object(
                                    AppFacade::Instance().GetManager<ThreadManager>(ManagerName::Thread)));
        L->SetGlobal("base", server.Url(""));
    }
    void TearDown() override {
        L.reset();
        app.reset();
        server.Stop();
    }
    platform::lua::LuaValue Run(const std::string& code) {
        auto r = L->DoString(code);
        return r.empty() ? platform::lua::LuaValue() : r[0];
    }
    // Steps frames until the Lua expression is true (bounded by five seconds of real time).
    bool StepUntilLua(const std::string& condition) {
        return engine().StepUntilReal([&] { return Run("return " + condition).IsTruthy(); }, 5);
    }
};

} // namespace velmor::test
