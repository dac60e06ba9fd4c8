#include "Session.h"

#include <iostream>

#include "host/app/HostAssembly.h"
#include "host/core/LaunchSettings.h"
#include "host/startup/FirstScene.h"
#include "platform/audio/Mixer.h"
#include "StopSignals.h"
#include "BotTable.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/scripting/LuaManager.h"

namespace velmor::player {

Session::Session(const PlayerOptions& options, bool bootGame) : m_Options(options), m_App(ResolveEngineOptions(options)) {
    m_Bot.tag = options.tag;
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
    m_ExceptionWatch = Engine().Log().AddListener([this](const std::string& message, const std::string&, platform::LogType type) {
        if (type != platform::LogType::Exception) return;
        if (m_EndReason.empty()) m_EndReason = message.substr(0, message.find('\n'));
        Fail();
    });
    if (!options.audioOut.empty()) Engine().Service<platform::Mixer>().OpenOutput(options.audioOut);
}

void Session::ReportScriptError(const std::string& report) {
    if (m_EndReason.empty()) m_EndReason = report.substr(0, report.find('\n'));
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
    if (auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua); lua && lua->GetLuaState())
        BindBotTable(*lua->GetLuaState(), m_Bot);
}

int Session::ReachLimit(const char* why) {
    m_LimitReached = true;
    std::string line = "velmor-player: limit reached at frame " + std::to_string(Engine().Time().FrameCount());
    if (why) line += std::string(" (") + why + ")";
    m_EndReason = line.substr(15);
    std::cerr << (m_Options.tag.empty() ? "" : "[" + m_Options.tag + "] ") << line << "\n";
    return exit_code::LimitReached;
}

void Session::BeginRun() {
    m_RunFrame = 0;
    m_RunStart = Engine().Time().UnscaledTime();
    m_WallStart = Engine().Time().IoTime();
    m_LimitReached = false;
}

std::optional<int> Session::Advance(const std::function<std::optional<std::string>()>& stop) {
    auto& e = Engine();
    if (e.QuitRequested()) return m_Failed ? exit_code::Failed : e.ExitCode();
    if (int signal = StopSignal()) return StopExitCode(signal);
    if (stop) {
        if (auto why = stop()) {
            std::cerr << "velmor-player: " << *why << "\n";
            return exit_code::Failed;
        }
    }
    if (m_Options.frames > 0 && m_RunFrame >= m_Options.frames) return ReachLimit();
    if (m_Options.seconds > 0 && e.Time().UnscaledTime() - m_RunStart >= m_Options.seconds - 1e-9) return ReachLimit();
    if (m_Options.timeout > 0 && e.Time().IoTime() - m_WallStart >= m_Options.timeout) return ReachLimit("--timeout");
    e.Step();
    ++m_RunFrame;
    return std::nullopt;
}

int Session::RunFrames(const std::function<std::optional<std::string>()>& stop) {
    BeginRun();
    while (true) {
        if (auto code = Advance(stop)) return *code;
    }
}

} // namespace velmor::player
