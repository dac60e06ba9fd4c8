#include "Session.h"

#include <fmt/format.h>

#include "platform/io/Files.h"
#include "platform/ui/UIDump.h"

#include "host/app/HostAssembly.h"
#include "host/core/LaunchSettings.h"
#include "host/core/ScriptErrors.h"
#include "host/startup/FirstScene.h"
#include "platform/audio/Mixer.h"
#include "StopSignals.h"
#include "BotTable.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/scripting/LuaManager.h"

namespace velmor::player {

Session::Session(const PlayerOptions& options, bool bootGame) : m_Options(options), m_App(ResolveEngineOptions(options)) {
    if (!options.coverage.empty()) m_Coverage = std::make_unique<CoverageRun>(options);
    if (options.debugPort || options.debugLaunch) m_Debug = std::make_unique<DebugRun>(options, Engine().Log());
    m_Bot.tag = options.tag;
    // Every run reads the stored settings (the log writer keeps its rotation there).
    Engine().OpenSettingsAhead();
    AssembleHost(m_App);
    ApplyConsoleLevel(Engine(), options);
    auto& launch = m_App.State<LaunchSettings>();
    launch.bootGame = bootGame;
    launch.onScriptError = [this](const std::string& report) { OnError(report); };
    // An exception that escaped a hook or a routine (a Lua error in a boot step, a C++
    // failure) is an error of the run too; a reported script error's entry is counted once.
    m_ExceptionWatch = Engine().Log().AddListener(
        [this](const std::string& message, const std::string& stackTrace, platform::LogType type) {
            if (type == platform::LogType::Exception && !ReportingScriptError())
                OnError(stackTrace.empty() ? message : message + "\n" + stackTrace);
        });
    if (!options.audioOut.empty()) Engine().Service<platform::Mixer>().OpenOutput(options.audioOut);
    if (!options.inputFile.empty())
        Engine().Service<platform::EventSystem>().SetReplay(platform::ReadInputFile(options.inputFile));
    if (!options.recordInput.empty())
        m_Recorder = std::make_unique<platform::InputRecorder>(Engine(), options.recordInput);
}

void Session::Say(const std::string& line) const {
    if (m_Options.logFormat == "json")
        fmt::print(stderr, "{}\n", platform::FormatJsonLine(platform::LogType::Error, platform::LogSource::Host, m_Options.tag, line, ""));
    else fmt::print(stderr, "{}{}\n", m_Options.tag.empty() ? "" : "[" + m_Options.tag + "] ", line);
}

void Session::ReportScriptError(const std::string& report) {
    if (m_EndReason.empty()) m_EndReason = report.substr(0, report.find('\n'));
    if (m_Options.logFormat == "json")
        fmt::print(stderr, "{}\n", platform::FormatJsonLine(platform::LogType::Error, platform::LogSource::Script, m_Options.tag, report, ""));
    else fmt::print(stderr, "{}{}\n", m_Options.tag.empty() ? "" : "[" + m_Options.tag + "] ", report);
    m_Errors.fetch_add(1);
}

// A dump that cannot be written is reported and does not change the run's outcome.
void Session::WriteUIDump() {
    if (m_Options.dumpUI.empty()) return;
    try {
        std::string dump = platform::DumpUI(Engine());
        platform::files::WriteBytes(m_Options.dumpUI, platform::Bytes(dump.begin(), dump.end()));
    } catch (const std::exception& e) {
        fmt::print(stderr, "velmor-player: cannot write the UI dump {}: {}\n", m_Options.dumpUI, e.what());
    }
}

void Session::OnError(const std::string& report) {
    if (m_Errors.load() == 0 && m_EndReason.empty()) m_EndReason = report.substr(0, report.find('\n'));
    // The console shows error entries on standard error already; below its level the report
    // is printed here.
    if (Engine().Log().ConsoleLevel() > platform::LogSeverity(platform::LogType::Error)) fmt::print(stderr, "{}\n", report);
    if (m_Errors.fetch_add(1) == 0 && !m_Options.keepGoing) Engine().Quit(1); // ends after this frame
}

Session::~Session() {
    Engine().Log().RemoveListener(m_ExceptionWatch);
    m_Recorder.reset();
    if (auto* mixer = Engine().FindService<platform::Mixer>()) mixer->CloseOutput();
    m_App.Shutdown();
    if (m_Debug) m_Debug->Finish(m_LastCode);
    if (m_Coverage) m_Coverage->Finish();
}

void Session::StartApplication() {
    BuildFirstScene(Engine().GetScene());
    Engine().Step(); // the entry component starts the application
    if (m_Coverage) m_Coverage->AttachWhenReady();
    if (m_Debug) m_Debug->AttachWhenReady();
    if (auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua); lua && lua->GetLuaState())
        BindBotTable(*lua->GetLuaState(), m_Bot);
}

int Session::ReachLimit(const char* why) {
    m_LimitReached = true;
    std::string line = "velmor-player: limit reached at frame " + std::to_string(Engine().Time().FrameCount());
    if (why) line += std::string(" (") + why + ")";
    m_EndReason = line.substr(15);
    Say(line);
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
    if (e.QuitRequested()) return EndCode();
    if (int signal = StopSignal()) return StopExitCode(signal);
    if (stop) {
        if (auto why = stop()) {
            Say("velmor-player: " + *why);
            return exit_code::Failed;
        }
    }
    if (m_Options.frames > 0 && m_RunFrame >= m_Options.frames) return ReachLimit();
    if (m_Options.seconds > 0 && e.Time().UnscaledTime() - m_RunStart >= m_Options.seconds - 1e-9) return ReachLimit();
    if (m_Options.timeout > 0 && e.Time().IoTime() - m_WallStart >= m_Options.timeout) return ReachLimit("--timeout");
    e.Step();
    ++m_RunFrame;
    if (m_Coverage) m_Coverage->AttachWhenReady(); // a booting game makes its state in a later frame
    if (m_Debug) {
        m_Debug->AttachWhenReady();
        if (m_Debug->Poll() && !e.QuitRequested()) e.Quit(0); // the client ended the run
    }
    return std::nullopt;
}

int Session::EndCode() {
    if (const int errors = m_Errors.load()) {
        if (m_Options.keepGoing) Say("velmor-player: " + std::to_string(errors) + (errors == 1 ? " error" : " errors") + " in the run");
        else Say("velmor-player: the run stopped at an error (--keep-going runs on and counts them)");
        return exit_code::Failed;
    }
    return Engine().ExitCode();
}

int Session::RunFrames(const std::function<std::optional<std::string>()>& stop) {
    BeginRun();
    while (true) {
        if (auto code = Advance(stop)) {
            m_LastCode = *code;
            WriteUIDump();
            // Errors counted with --keep-going fail a run that reached its limit too.
            if (*code == exit_code::LimitReached && m_Errors.load() > 0) return EndCode();
            return *code;
        }
    }
}

} // namespace velmor::player
