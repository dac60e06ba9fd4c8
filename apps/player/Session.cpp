#include "Session.h"

#include <fmt/format.h>

#include "platform/io/Files.h"
#include "platform/ui/UIDump.h"

#include "host/app/HostAssembly.h"
#include "host/app/ScriptsIdle.h"
#include "host/core/LaunchSettings.h"
#include "host/core/ScriptErrors.h"
#include "host/startup/FirstScene.h"
#include "platform/audio/Mixer.h"
#include <signal.h>

#include <filesystem>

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
    // The stored settings open on the main thread at their first use (the log writer keeps its
    // rotation there): no thread is started before the script runs, so a single-threaded
    // process keeps glibc's stdio unlocked for line-by-line scripts.
    AssembleHost(m_App);
    ApplyConsoleLevel(Engine(), options);
    auto& launch = m_App.State<LaunchSettings>();
    launch.bootGame = bootGame;
    launch.onScriptError = [this](const std::string& report) { OnError(report); };
    if (m_Coverage) launch.onLuaState = [this](platform::lua::LuaState& state) { m_Coverage->Attach(state); };
    // os.exit ends this session's run with its code (a bot's ends only that bot); a session that
    // owns the process also stops the Lua code that runs after it (TakeProcess).
    launch.onScriptExit = [this](int code) {
        m_ExitedByScript = true;
        m_Stopping = true;
        Engine().Quit(code);
    };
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

// In JSON the tag is handed to the formatter as a value of its own; in text it becomes a prefix,
// so tag "bot-3" gives "[bot-3] line".
void Session::Say(const std::string& line) const {
    if (m_Options.logFormat == "json")
        fmt::print(stderr, "{}\n", platform::FormatJsonLine(platform::LogType::Error, platform::LogSource::Host, m_Options.tag, line, ""));
    else fmt::print(stderr, "{}{}\n", m_Options.tag.empty() ? "" : "[" + m_Options.tag + "] ", line);
}

void Session::ReportScriptError(const std::string& report) {
    if (Stopping()) return; // raised by the stop itself
    if (m_EndReason.empty()) {
        m_EndReason = report.substr(0, report.find('\n'));
        m_EndReport = report;
    }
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
    if (Stopping()) return; // raised by the stop itself
    if (m_Errors.load() == 0 && m_EndReason.empty()) {
        m_EndReason = report.substr(0, report.find('\n'));
        m_EndReport = report;
    }
    // The console shows error entries on standard error already; below its level the report
    // is printed here.
    if (Engine().Log().ConsoleLevel() > platform::LogSeverity(platform::LogType::Error)) fmt::print(stderr, "{}\n", report);
    if (m_Errors.fetch_add(1) == 0 && !m_Options.keepGoing) Engine().Quit(1); // ends after this frame
}

Session::~Session() {
    if (m_OwnsProcess) SetStopTarget(nullptr, platform::lua::StopMode::Lasting); // the shut-down runs unhindered
    Engine().Log().RemoveListener(m_ExceptionWatch);
    m_Recorder.reset();
    if (auto* mixer = Engine().FindService<platform::Mixer>()) mixer->CloseOutput();
    m_App.Shutdown();
    // Runs without RunFrames (test) end with the scripts' code, or 1 after an error.
    if (m_Debug) m_Debug->Finish(m_LastCode ? *m_LastCode : Failed() ? exit_code::Failed : Engine().ExitCode());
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

void Session::TakeProcess(platform::lua::StopMode mode, std::string temporaryData) {
    m_OwnsProcess = true;
    auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
    if (lua && lua->GetLuaState()) {
        lua->SetProgramName(m_Options.programName);
        SetStopTarget(lua->GetLuaState()->L(), mode);
    }
    m_App.State<LaunchSettings>().onScriptExit = [this, mode](int code) {
        m_ExitedByScript = true;
        m_Stopping = true;
        Engine().Quit(code);
        // Lasting: what runs of the scripts after os.exit stops too (a pcall cannot catch it).
        if (mode == platform::lua::StopMode::Lasting) InterruptLua("velmor-player: os.exit ended the run");
    };
    if (m_Options.timeout > 0 || m_Options.testTimeout > 0) {
        if (lua && lua->GetLuaState()) PollInterrupts(lua->GetLuaState()->L());
        m_Watchdog = std::make_unique<Watchdog>(m_Options.timeout, m_Options.testTimeout, [temporaryData] {
            std::error_code ignored;
            if (!temporaryData.empty()) std::filesystem::remove_all(temporaryData, ignored);
        });
    }
}

void Session::EndAtScriptExit() {
    m_App.State<LaunchSettings>().onScriptExit = [this](int code) {
        m_ExitedByScript = true;
        m_Stopping = true;
        Engine().Quit(code);
    };
}

bool Session::TimedOut() const { return m_Watchdog && m_Watchdog->Reached() && std::string_view(m_Watchdog->Reached()) == "--timeout"; }

bool Session::Stopping() const { return m_Stopping || StopSignal() || TimedOut(); }

int Session::ReachLimit(const char* why) {
    if (m_LimitReached) return exit_code::LimitReached; // said once
    m_LimitReached = true;
    m_Stopping = true;
    std::string line = "velmor-player: limit reached at frame " + std::to_string(Engine().Time().FrameCount());
    if (why) line += std::string(" (") + why + ")";
    m_EndReason = line.substr(15);
    Say(line);
    return exit_code::LimitReached;
}

// Limits count from these marks, so the frame stepped by StartApplication uses up none of --frames
// or --seconds.
void Session::BeginRun() {
    m_RunFrame = 0;
    m_RunStart = Engine().Time().UnscaledTime();
    m_WallStart = Engine().Time().IoTime();
    m_LimitReached = false;
}

std::optional<int> Session::CheckStop() {
    auto& e = Engine();
    if (int signal = StopSignal()) {
        m_Stopping = true;
        if (m_EndReason.empty()) m_EndReason = signal == SIGINT ? "interrupted by SIGINT" : "stopped by SIGTERM";
        return StopExitCode(signal);
    }
    if (TimedOut()) return ReachLimit("--timeout");
    if (m_Options.frames > 0 && m_RunFrame >= m_Options.frames) return ReachLimit("--frames");
    if (m_Options.seconds > 0 && e.Time().UnscaledTime() - m_RunStart >= m_Options.seconds - 1e-9)
        return ReachLimit("--seconds");
    if (!m_Watchdog && m_Options.timeout > 0 && e.Time().IoTime() - m_WallStart >= m_Options.timeout)
        return ReachLimit("--timeout");
    return std::nullopt;
}

void Session::StepFrame() {
    Engine().Step();
    ++m_RunFrame;
    if (m_Coverage) m_Coverage->AttachWhenReady(); // a booting game makes its state in a later frame
    if (m_Debug) {
        m_Debug->AttachWhenReady();
        if (m_Debug->Poll() && !Engine().QuitRequested()) Engine().Quit(0); // the client ended the run
    }
}

std::optional<int> Session::Advance(const std::function<std::optional<std::string>()>& stop) {
    if (Engine().QuitRequested()) return EndCode();
    if (auto code = CheckStop()) return code;
    if (stop) {
        if (auto why = stop()) {
            Say("velmor-player: " + *why);
            return exit_code::Failed;
        }
    }
    // Nothing to do: sleep in the kernel until I/O, a timer or a short while has passed (the
    // loop comes back to look at the signals and the limits), rather than step empty frames.
    constexpr double kIdleSlice = 0.05;
    if (!m_Scheduled && !RunsFree() && !Engine().WaitForWork(kIdleSlice)) return std::nullopt;
    StepFrame();
    // A plain script that left nothing to run later is done, as under an interpreter.
    if (m_EndWhenIdle && !Engine().QuitRequested() && ScriptsLeftNothing(m_App)) Engine().Quit(0);
    return std::nullopt;
}

bool Session::RunsFree() const {
    return m_Options.frames > 0 || (m_Options.seconds > 0 && !m_Options.realtime);
}

bool Session::WantsFrame() { return RunsFree() || Engine().FrameDue() || Engine().QuitRequested(); }

int Session::EndCode() {
    if (m_ExitedByScript) return Engine().ExitCode();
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
