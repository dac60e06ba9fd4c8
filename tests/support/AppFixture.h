#pragma once
// The one application fixture: an application context (engine + assembled host) on the
// fixed clock, with its folders in a temporary directory, for a chosen platform profile.
// Tests make the application in SetUp (or their constructor) with MakeApp.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/app/HostAssembly.h"
#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/Facade.h"
#include "support/EngineFixture.h"

namespace velmor::test {

class AppTest : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<AppContext> app;

    // Replaces the context with a fresh one on `platform`; the engine log keeps history.
    AppContext& MakeApp(platform::RuntimePlatform platform = platform::RuntimePlatform::LinuxPlayer,
                        platform::EngineOptions* custom = nullptr) {
        app.reset();
        platform::EngineOptions o = custom ? std::move(*custom) : TestEngineOptions(dir, platform);
        app = std::make_unique<AppContext>(std::move(o));
        AssembleHost(*app);
        engine().Log().SetHistoryLimit(1000);
        engine().Log().SetConsoleLevel(2);
        return *app;
    }
    // The start without the boot sequence: the GameManager object the managers live on
    // (made by the first call) and a T registered under `name`, as the start-up command adds
    // its managers; the manager is not started.
    template <class T>
    T* StartManager(const char* name) {
        if (!Facade::AppGameManager()) scene().CreateObject("GameManager");
        AppFacade::Instance().AddManager<T>(name);
        return AppFacade::Instance().GetManager<T>(name);
    }
    platform::Engine& engine() { return app->GetEngine(); }
    platform::Scene& scene() { return engine().GetScene(); }
    // The persistent data folder of TestEngineOptions.
    std::string Persistent() const { return dir.Str() + "/persistent"; }
    // Entries of the engine log of a type, in order.
    std::vector<std::string> Logged(platform::LogType type) {
        std::vector<std::string> out;
        for (const auto& e : engine().Log().History())
            if (e.type == type) out.push_back(e.message);
        return out;
    }
};

} // namespace velmor::test
