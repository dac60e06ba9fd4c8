// The embedding face: an application assembled as the player assembles one, behind a small
// header with no engine types in it.
#include "velmor/Application.h"

#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/app/HostAssembly.h"
#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/AppWiring.h"
#include "host/core/LaunchSettings.h"
#include "host/core/ManagerName.h"
#include "host/core/ScriptErrors.h"
#include "host/scripting/LuaManager.h"
#include "host/startup/FirstScene.h"
#include "platform/input/EventSystem.h"
#include "platform/lua/Errors.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/UIDump.h"

namespace velmor {

namespace fs = std::filesystem;

namespace {

// A data folder of the application's own, removed with it.
struct OwnedFolder {
    // Stays empty when the caller supplied a data folder, so the destructor then deletes nothing.
    std::string path;
    ~OwnedFolder() {
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

std::string MakeTemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "velmor-embed-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so after it succeeds the string returned
    // below holds the real folder name.
    if (!mkdtemp(pattern.data())) throw StartError("cannot make a data folder: " + std::string(std::strerror(errno)));
    return pattern;
}

LogLevel LevelOf(platform::LogType type) {
    switch (type) {
    case platform::LogType::Log: return LogLevel::Info;
    case platform::LogType::Warning: return LogLevel::Warning;
    // Exceptions, and whatever else is neither Log nor Warning, count as errors for the listeners.
    default: return LogLevel::Error;
    }
}

int ConsoleSeverity(LogLevel level) {
    switch (level) {
    case LogLevel::Info: return platform::LogSeverity(platform::LogType::Log);
    case LogLevel::Warning: return platform::LogSeverity(platform::LogType::Warning);
    case LogLevel::Error: return platform::LogSeverity(platform::LogType::Error);
    case LogLevel::None: break;
    }
    // None has no log type of its own: its threshold is one step above the severity of Error.
    return platform::LogSeverity(platform::LogType::Error) + 1;
}

// A report is the message, then Lua's "stack traceback:" block when there is one.
ScriptError SplitReport(const std::string& report) {
    // For "boom\nstack traceback:\n\t[C]" the match is at 4: the message is "boom", and the
    // traceback starts at 5, past the newline.
    const size_t at = report.find("\nstack traceback:");
    if (at == std::string::npos) return {report, ""};
    return {report.substr(0, at), report.substr(at + 1)};
}

} // namespace

// Everything behind the public class. Members are destroyed in reverse order, so the engine in app
// goes before the listeners it calls and before ownedData deletes the folder it writes to.
struct Application::Impl {
    ApplicationOptions options;
    OwnedFolder ownedData;
    std::vector<std::function<void(Bindings&)>> registrations;
    std::vector<std::function<void(LogLevel, const std::string&)>> logListeners;
    std::vector<std::function<void(const ScriptError&)>> errorListeners;
    // Null until Start; every test for "started" reads this pointer.
    std::unique_ptr<AppContext> app;
    std::atomic<bool> failed{false}; // a script error was reported (from any thread)

    // The gate for calls that need a running engine: stepping, pointer input, pictures and the UI
    // dump all pass through here and get StateError before a start.
    platform::Engine& Engine() {
        if (!app) throw StateError("velmor: the application has not been started");
        return app->GetEngine();
    }

    void ReportError(const std::string& report) {
        // Set before the listeners run, so a listener that asks for ExitCode already sees the
        // failure.
        failed = true;
        const ScriptError error = SplitReport(report);
        for (auto& listener : errorListeners) listener(error);
    }

    platform::EngineOptions EngineOptions(const std::string& installFolder) {
        platform::EngineOptions e;
        try {
            if (!options.profileFile.empty()) e.profile = platform::PlatformProfile::Load(options.profileFile);
            // Applied after the profile file is loaded, so the platform option wins over the one
            // the file names.
            e.profile.platform = platform::ParsePlatform(options.platform);
            for (const auto& s : options.settings) e.installSettings.SetFromAssignment(s);
        } catch (const std::exception& error) {
            throw StartError(std::string("velmor: ") + error.what());
        }
        // Only StartPackage passes a folder. For "/games/demo" the packaged assets are looked for
        // in "/games/demo/AppAssets"; script starts keep the profile's own paths.
        if (!installFolder.empty()) {
            e.profile.installDataFolder = installFolder;
            e.profile.packagedAssetFolder = installFolder + "/AppAssets";
        }
        std::string data = options.dataFolder;
        // Recording the path in ownedData is what marks the folder for removal; a folder given in
        // the options is never recorded and so outlives the application.
        if (data.empty()) data = ownedData.path = MakeTemporaryFolder();
        e.profile.persistentDataFolder = fs::absolute(data).lexically_normal().generic_string();
        e.clock = options.clock == Clock::RealTime ? platform::ClockKind::RealTime : platform::ClockKind::Fixed;
        e.randomSeed = options.seed;
        return e;
    }

    // Makes the application and runs the frame in which it starts.
    void Start(bool bootGame, const std::string& installFolder) {
        if (app) throw StateError("velmor: the application was started already");
        // The options are built first: if one is bad, StartError leaves app null and the
        // application still counts as not started.
        app = std::make_unique<AppContext>(EngineOptions(installFolder));
        // Has to precede the wrapping of bindClasses below, since it assigns that entry.
        AssembleHost(*app);
        auto& engine = app->GetEngine();
        engine.Log().SetConsoleLevel(ConsoleSeverity(options.consoleLevel));
        auto& wiring = app->State<AppWiring>();
        if (!registrations.empty()) {
            // The host's binder is copied into the capture before the entry is overwritten;
            // calling wiring.bindClasses from inside would recurse. Port registrations follow in
            // the order in which Bind received them.
            wiring.bindClasses = [host = wiring.bindClasses, this](Bindings& r) {
                if (host) host(r);
                for (auto& registration : registrations) registration(r);
            };
        }
        auto& launch = app->State<LaunchSettings>();
        launch.bootGame = bootGame;
        launch.onScriptError = [this](const std::string& report) { ReportError(report); };
        engine.Log().AddListener([this](const std::string& message, const std::string& stack, platform::LogType type) {
            // SplitReport later separates the two again only if the stack text begins with "stack
            // traceback:"; otherwise the whole line becomes the message.
            const std::string line = stack.empty() ? message : message + "\n" + stack;
            for (auto& listener : logListeners) listener(LevelOf(type), line);
            // An exception that escaped a hook or a routine is an error of the run too.
            if (type == platform::LogType::Exception && !ReportingScriptError()) ReportError(line);
        });
        // Wiring, launch settings and the log listener are all in place by now, so the first frame
        // runs with them. This frame is already counted when Start returns.
        BuildFirstScene(engine.GetScene());
        engine.Step();
    }

    LuaManager& Lua() {
        auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
        // Needs the frame run by Start; a missing manager or Lua state is reported as a failed
        // start rather than dereferenced.
        if (!lua || !lua->GetLuaState()) throw StartError("velmor: the Lua manager did not start");
        return *lua;
    }

    void Enqueue(platform::PointerAction action, float x, float y, int pointer) {
        platform::PointerEvent event;
        event.action = action;
        event.pointerId = pointer;
        event.position = {x, y};
        Engine().Service<platform::EventSystem>().Enqueue(event);
    }
};

Application::Application(ApplicationOptions options) : m_Impl(std::make_unique<Impl>()) {
    // Options are only stored here; a bad platform or setting shows up as StartError at the start.
    m_Impl->options = std::move(options);
}

Application::~Application() {
    // Shut down explicitly while m_Impl is still whole, because the log and error callbacks reach
    // back into it.
    if (m_Impl->app) m_Impl->app->Shutdown();
}

void Application::Bind(std::function<void(Bindings&)> registration) {
    if (m_Impl->app) throw StateError("velmor: Bind must come before the application starts");
    m_Impl->registrations.push_back(std::move(registration));
}

void Application::OnLog(std::function<void(LogLevel, const std::string&)> listener) {
    // Refusing late additions keeps the list unchanged while the engine runs, which matters
    // because log lines can arrive from other threads as it is walked.
    if (m_Impl->app) throw StateError("velmor: OnLog must come before the application starts");
    m_Impl->logListeners.push_back(std::move(listener));
}

void Application::OnScriptError(std::function<void(const ScriptError&)> listener) {
    if (m_Impl->app) throw StateError("velmor: OnScriptError must come before the application starts");
    m_Impl->errorListeners.push_back(std::move(listener));
}

void Application::StartPackage(const std::string& package) {
    const fs::path path = fs::absolute(package).lexically_normal();
    // Checked before Start, so a wrong path leaves the application unstarted and another start can
    // follow.
    if (!fs::exists(path)) throw StartError("velmor: no game package '" + package + "'");
    m_Impl->Start(/*bootGame=*/true, path.generic_string());
}

void Application::RunScript(const std::string& script, const std::vector<std::string>& args) {
    // Start tests this too, but here it comes before the file check, so a second start gives
    // StateError even when the script is missing.
    if (m_Impl->app) throw StateError("velmor: the application was started already");
    if (!fs::is_regular_file(script)) throw StartError("velmor: no script file '" + script + "'");
    m_Impl->Start(/*bootGame=*/false, "");
    // Only Lua errors are absorbed: they set the failed flag and reach the listeners while the
    // engine stays steppable. StartError from Lua() still goes to the caller.
    try {
        m_Impl->Lua().StartEntryScript(script, args);
    } catch (const platform::lua::LuaException& e) {
        m_Impl->ReportError(e.what());
    }
}

void Application::RunCode(const std::string& code, const std::string& chunkName) {
    m_Impl->Start(/*bootGame=*/false, "");
    try {
        // A chunk has no file, so the current working directory is passed along with its name, and
        // the argument list is empty.
        m_Impl->Lua().StartEntryChunk(code, chunkName, fs::current_path().generic_string(), chunkName, {});
    } catch (const platform::lua::LuaException& e) {
        m_Impl->ReportError(e.what());
    }
}

bool Application::Started() const { return m_Impl->app != nullptr; }

std::string Application::DataFolder() const {
    return m_Impl->app ? m_Impl->app->GetEngine().Profile().persistentDataFolder : "";
}

bool Application::Step(int frames) {
    auto& engine = m_Impl->Engine();
    // The quit test precedes each frame: if the scripts quit in the second of 5 frames, the other
    // three are not run. With 0 frames this only reports the quit state.
    for (int i = 0; i < frames && !QuitRequested(); ++i) engine.Step();
    return !QuitRequested();
}

RunResult Application::Run(const RunLimits& limits) {
    auto& engine = m_Impl->Engine();
    // Limits count from this call, not from the start: a limit of 600 entered at frame 1 ends at
    // frame 601.
    const int64_t firstFrame = engine.Time().FrameCount();
    const double start = engine.Time().UnscaledTime();
    // Quitting is tested before the limits, so a quit in the last permitted frame returns
    // limitReached false.
    while (!QuitRequested()) {
        if (limits.frames > 0 && engine.Time().FrameCount() - firstFrame >= limits.frames) return {ExitCode(), true};
        // The small tolerance absorbs rounding in summed frame times; a total a hair under 1.0
        // would otherwise cost an extra frame.
        if (limits.seconds > 0 && engine.Time().UnscaledTime() - start >= limits.seconds - 1e-9) return {ExitCode(), true};
        engine.Step();
    }
    return {ExitCode(), false};
}

bool Application::QuitRequested() const { return m_Impl->app && m_Impl->app->GetEngine().QuitRequested(); }

int Application::ExitCode() const {
    const int code = m_Impl->app ? m_Impl->app->GetEngine().ExitCode() : 0;
    // A script error turns 0 into 1, even when the scripts quit with 0 themselves; a quit code of
    // 3 stays 3.
    return code == 0 && m_Impl->failed ? 1 : code;
}

// Before the start these two answer 0 instead of throwing, unlike Step and Run.
int64_t Application::FrameCount() const { return m_Impl->app ? m_Impl->app->GetEngine().Time().FrameCount() : 0; }
double Application::Time() const { return m_Impl->app ? m_Impl->app->GetEngine().Time().UnscaledTime() : 0; }

void Application::PointerDown(float x, float y, int pointer) { m_Impl->Enqueue(platform::PointerAction::Press, x, y, pointer); }
void Application::PointerMove(float x, float y, int pointer) { m_Impl->Enqueue(platform::PointerAction::Move, x, y, pointer); }
void Application::PointerUp(float x, float y, int pointer) { m_Impl->Enqueue(platform::PointerAction::Release, x, y, pointer); }

void Application::Click(float x, float y, int pointer) {
    platform::PointerEvent press;
    press.pointerId = pointer;
    press.position = {x, y};
    // Copied from the press so that both share pointer and position; the press itself relies on
    // the event's default action.
    platform::PointerEvent release = press;
    release.action = platform::PointerAction::Release;
    m_Impl->Engine().Service<platform::EventSystem>().AddGesture({{press}, {release, 1}});
}

Picture Application::TakePicture() {
    try {
        platform::Image image = platform::RenderScene(m_Impl->Engine());
        return {image.width, image.height, std::move(image.rgba)};
    } catch (const std::runtime_error& e) {
        throw StartError(std::string("velmor: cannot draw: ") + e.what());
    }
}

// False covers a failed write; an application not yet started throws StateError instead.
bool Application::SavePicture(const std::string& path) { return platform::Screenshot(m_Impl->Engine(), path); }

std::string Application::DumpUI() { return platform::DumpUI(m_Impl->Engine()); }

} // namespace velmor
