#include "Session.h"

#include <iostream>

#include "host/app/HostAssembly.h"
#include "host/core/LaunchSettings.h"
#include "host/startup/FirstScene.h"
#include "platform/audio/Mixer.h"

namespace velmor::player {

Session::Session(const PlayerOptions& options, bool bootGame) : m_Options(options), m_App(ResolveEngineOptions(options)) {
    AssembleHost(m_App);
    ApplyConsoleLevel(Engine(), options);
    auto& launch = m_App.State<LaunchSettings>();
    launch.bootGame = bootGame;
    launch.onUncaughtScriptError = [this](const std::string& report) {
        std::cerr << report << "\n";
        Fail();
    };
    // An exception that escaped a hook or a routine (a Lua error in a boot step, a C++
    // failure) is an uncaught error too; the console has shown it already.
    m_ExceptionWatch = Engine().Log().AddListener([this](const std::string&, const std::string&, platform::LogType type) {
        if (type == platform::LogType::Exception) Fail();
    });
    if (!options.audioOut.empty()) Engine().Service<platform::Mixer>().OpenOutput(options.audioOut);
}

void Session::Fail() {
    m_Failed = true;
    Engine().Quit(1);
}

Session::~Session() {
    Engine().Log().RemoveListener(m_ExceptionWatch);
    if (auto* mixer = Engine().FindService<platform::Mixer>()) mixer->CloseOutput();
    m_App.Shutdown();
}

void Session::StartApplication() {
    BuildFirstScene(Engine().GetScene());
    Engine().Step(); // the entry component starts the application
}

int Session::RunFrames(const std::function<std::optional<std::string>()>& stop) {
    auto& e = Engine();
    const double start = e.Time().UnscaledTime();
    for (int64_t frame = 0; !e.QuitRequested(); ++frame) {
        if (stop) {
            if (auto why = stop()) {
                std::cerr << "velmor-player: " << *why << "\n";
                return 1;
            }
        }
        if (m_Options.frames > 0 && frame >= m_Options.frames) break;
        if (m_Options.seconds > 0 && e.Time().UnscaledTime() - start >= m_Options.seconds - 1e-9) break;
        e.Step();
    }
    if (m_Failed) return 1;
    return e.QuitRequested() ? e.ExitCode() : 0;
}

} // namespace velmor::player
