#pragma once
// The whole application with the real Lua VM (no game package) on frames of 1/64 s, so
// engine times in these tests are exact; Lua writes its observations to the list `seen`.
#include <gtest/gtest.h>

#include <string>

#include "host/core/AppFacade.h"
#include "host/core/LaunchSettings.h"
#include "host/core/ManagerName.h"
#include "host/scripting/LuaManager.h"
#include "host/startup/FirstScene.h"
#include "support/AppFixture.h"

namespace velmor {

class UiAppTest : public test::AppTest {
protected:
    void SetUp() override {
        MakeApp();
        app->State<LaunchSettings>().bootGame = false;
        BuildFirstScene(scene());
        engine().Time().SetFrameDuration(1.0 / 64);
        engine().Step(); // the entry component starts the application
        lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
        ASSERT_TRUE(lua && lua->GetLuaState());
        lua->GetLuaState()->Start();
        Run(R"(
seen = {}
function note(s) seen[#seen + 1] = s end
function Seen() local s = table.concat(seen, ";"); seen = {}; return s end
)");
    }
    void TearDown() override { app.reset(); }

    std::string Run(const std::string& code) {
        auto results = lua->GetLuaState()->DoString(code);
        return results.empty() ? std::string() : results[0].ToDisplayString();
    }
    std::string Seen() { return Run("return Seen()"); }

    LuaManager* lua = nullptr;
};

} // namespace velmor
