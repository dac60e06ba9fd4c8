#pragma once
// A fixture that boots a game package through the whole start: the first scene's objects,
// the entry component, the start-up command, every manager and the game manager's boot.
#include <gtest/gtest.h>

#include "host/core/AppConst.h"
#include "host/core/AppFacade.h"
#include "host/core/Main.h"
#include "host/core/ManagerName.h"
#include "host/core/NotiConst.h"
#include "host/core/Util.h"
#include "host/resources/ResourceManager.h"
#include "host/scripting/LuaManager.h"
#include "host/startup/GameManager.h"
#include "host/startup/GamePackage.h"
#include "host/startup/StartupTestSupport.h"
#include "support/AppFixture.h"

namespace velmor::test {

class BootTest : public AppTest {
protected:
    NotificationRecorder* status = nullptr;

    // Starts a fresh application on `options` and runs its first frame (start-up and the
    // boot's first segment happen in it).
    void Boot(platform::EngineOptions options) {
        platform::RuntimePlatform p = options.profile.platform;
        MakeApp(p, &options);
        engine().Log().SetConsoleLevel(9);
        scene().CreateObject("GameManager");
        scene().CreateObject("GlobalGenerator");
        status = scene().CreateObject("status")->AddComponent<NotificationRecorder>();
        status->Subscribe({NotiConst::UPDATE_MESSAGE});
        scene().CreateObject("Main")->AddComponent<Main>();
        engine().Step();
    }

    GameManager* gm() { return AppFacade::Instance().GetManager<GameManager>(ManagerName::Game); }
    ResourceManager* rm() { return AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource); }
    LuaManager* lua() { return AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua); }
    double Now() { return engine().Time().Time(); }
    bool ManifestRequested() { return rm()->m_LoadRequests.count("AppAssets") || rm()->m_AssetBundleManifest; }
    // Steps frames until the scripts have started or the boot failed (bounded).
    bool RunBoot() {
        return engine().StepUntilReal([&] { return GameManager::initialize() || gm()->BootError(); }, 5) &&
               GameManager::initialize();
    }
    int64_t Entered() {
        auto v = lua()->GetLuaState()->GetGlobal("entered");
        return v.IsNil() ? 0 : v.AsInteger();
    }
    std::string DataFile(const std::string& name) { return platform::files::ReadText(Util::DataPath() + name); }
    bool LoggedContaining(platform::LogType type, const std::string& part) {
        for (auto& line : Logged(type))
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
};

} // namespace velmor::test
