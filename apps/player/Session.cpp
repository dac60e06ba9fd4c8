#include "Session.h"

#include <iostream>

#include "host/app/HostAssembly.h"
#include "host/core/LaunchSettings.h"
#include "host/startup/FirstScene.h"
#include "platform/audio/Mixer.h"
#include "StopSignals.h"

namespace velmor::player {

Session::Session(const PlayerOptions& options, bool bootGame) : m_Options(options), m_App(ResolveEngineOptions(options)) {
    AssembleHost(m_App);
    ApplyConsoleLevel(Engine(), options);
    auto& launch = m_App.State<LaunchSettings>();
    launch.bootGame = bootGame;
    launch.onUncaughtScriptError = [this](const std::string& report) {
        ReportScriptError(report);
        Fail();
    };
    // An exception that escaped a hook or a routine (a Lua error in a boot step, a C++
    // failure) is an uncaught error too; the console has shown it already.
    m_ExceptionWatch = Engine().Log().AddListener([this](const std::string&, const std::string&, platform::LogType type) {
        if (type == platform::LogType::Exception) Fail();
    });
    if (!options.audioOut.empty()) Engine().Service<platform::Mixer>().OpenOutput(options.audioOut);
}

void Session::ReportScriptError(const std::string& report) const {
    if (m_Options.logFormat == "json")
        std::cerr << platform::FormatJsonLine(platform::LogType::Error, platform::LogSource::Script, m_Options.tag, report, "")
                  << "\n";
    else std::cerr << (m_Options.tag.empty() ? "" : "[" + m_Options.tag + "] ") << report << "\n";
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

int Session::ReachLimit(const char* why) {
    m_LimitReached = true;
    std::cerr << "velmor-player: limit reached at frame " << Engine().Time().FrameCount();
    if (why) std::cerr << " (" << why << ")";
    std::cerr << "\n";
    return exit_code::LimitReached;
}

int Session::RunFrames(const std::function<std::optional<std::string>()>& stop) {
    auto& e = Engine();
    const double start = e.Time().UnscaledTime();
    const double wallStart = e.Time().IoTime();
    m_LimitReached = false;
    for (int64_t frame = 0; !e.QuitRequested(); ++frame) {
        if (int signal = StopSignal()) return StopExitCode(signal);
        if (stop) {
            if (auto why = stop()) {
                std::cerr << "velmor-player: " << *why << "\n";
                return exit_code::Failed;
            }
        }
        if (m_Options.frames > 0 && frame >= m_Options.frames) return ReachLimit();
        if (m_Options.seconds > 0 && e.Time().UnscaledTime() - start >= m_Options.seconds - 1e-9) return ReachLimit();
        if (m_Options.timeout > 0 && e.Time().IoTime() - wallStart >= m_Options.timeout) return ReachLimit("--timeout");
        e.Step();
    }
    if (m_Failed) return exit_code::Failed;
    return e.ExitCode();
}

} // namespace velmor::player
