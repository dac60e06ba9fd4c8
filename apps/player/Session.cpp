#include "Session.h"

#include <iostream>

#include "platform/io/Files.h"
#include "platform/ui/UIDump.h"

#include "host/app/HostAssembly.h"
#include "host/core/LaunchSettings.h"
#include "host/core/ScriptErrors.h"
#include "host/startup/FirstScene.h"
#include "platform/audio/Mixer.h"

namespace velmor::player {

Session::Session(const PlayerOptions& options, bool bootGame) : m_Options(options), m_App(ResolveEngineOptions(options)) {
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

// A dump that cannot be written is reported and does not change the run's outcome.
void Session::WriteUIDump() {
    if (m_Options.dumpUI.empty()) return;
    try {
        std::string dump = platform::DumpUI(Engine());
        platform::files::WriteBytes(m_Options.dumpUI, platform::Bytes(dump.begin(), dump.end()));
    } catch (const std::exception& e) {
        std::cerr << "velmor-player: cannot write the UI dump " << m_Options.dumpUI << ": " << e.what() << "\n";
    }
}

void Session::OnError(const std::string& report) {
    // The console shows error entries on standard error already; below its level the report
    // is printed here.
    if (Engine().Log().ConsoleLevel() > platform::LogSeverity(platform::LogType::Error)) std::cerr << report << "\n";
    if (m_Errors.fetch_add(1) == 0 && !m_Options.keepGoing) Engine().Quit(1); // ends after this frame
}

Session::~Session() {
    Engine().Log().RemoveListener(m_ExceptionWatch);
    m_Recorder.reset();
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
    WriteUIDump();
    if (const int errors = m_Errors.load()) {
        if (m_Options.keepGoing)
            std::cerr << "velmor-player: " << errors << (errors == 1 ? " error" : " errors") << " in the run\n";
        else
            std::cerr << "velmor-player: the run stopped at an error (--keep-going runs on and counts them)\n";
        return 1;
    }
    return e.QuitRequested() ? e.ExitCode() : 0;
}

} // namespace velmor::player
