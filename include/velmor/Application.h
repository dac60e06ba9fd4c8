#pragma once
// Velmor embedded in a native program: one application (the engine, the host, the Lua VM)
// that the program starts, steps and feeds with pointer input.
//
//   velmor::ApplicationOptions options;
//   options.platform = "android";
//   velmor::Application app(options);
//   app.Bind([](velmor::Bindings& r) { r.Class<Counter>("Port", "Counter").Constructor<>(); });
//   app.RunScript("main.lua");
//   int code = app.Run(velmor::RunLimits::Frames(600)).exitCode;
//
// States: an application is made, then started once (StartPackage, StartSource, RunScript or
// RunCode), then stepped until it quits; it is shut down by its destructor. A call made in
// the wrong state (Step before a start, a second start, Bind after the start) throws
// velmor::StateError and changes nothing. Not thread-safe: one thread makes and steps an
// application; several applications may live in one process, each on its own thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::platform::lua {
class Registry;
}

namespace velmor {

// The binder through which a port registers its own classes and functions for the scripts
// (velmor/Bindings.h has the whole of it).
using Bindings = platform::lua::Registry;

// A call made in the wrong state of the application.
class StateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// An application that could not start: a missing package or script, a bad option, a
// script that does not compile. The message says what to fix.
class StartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class LogLevel { Info, Warning, Error, None };
enum class Clock {
    Fixed,    // each frame advances engine time by one frame's duration, without waiting
    RealTime, // frames paced to the target frame rate
};

struct ApplicationOptions {
    std::string platform = "linux";   // the device profile: linux, android, ios, ...
    std::string profileFile;          // a profile file over the defaults (empty: none)
    std::string dataFolder;           // persistent data; empty: a fresh temporary folder, removed at the end
    std::vector<std::string> settings; // installation settings, "key=value"
    Clock clock = Clock::Fixed;
    LogLevel consoleLevel = LogLevel::Warning; // lines written to standard error
    std::optional<uint64_t> seed;     // the scripts' random seed
};

// How long Run goes on: the first limit reached ends it (0: no such limit).
struct RunLimits {
    int64_t frames = 0;
    double seconds = 0; // engine time

    static RunLimits Frames(int64_t n) { return {n, 0}; }
    static RunLimits Seconds(double s) { return {0, s}; }
};

struct RunResult {
    int exitCode = 0;          // the scripts' Engine.Quit code, 1 after an uncaught script error
    bool limitReached = false; // Run stopped at a limit before the scripts quit
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // rows from the top, 4 bytes a pixel
};

// A script error: the message and the Lua traceback.
struct ScriptError {
    std::string message;
    std::string traceback;
};

class Application {
public:
    explicit Application(ApplicationOptions options = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // These three come before the start.
    // Registrations run in every Lua state the application makes, after the host's classes.
    void Bind(std::function<void(Bindings&)> registration);
    // Every log line (engine and scripts, whatever the console level), on the thread that
    // wrote it: a listener may be called from the host's I/O threads, and until the
    // application is destroyed (its shut-down lines too).
    void OnLog(std::function<void(LogLevel, const std::string& line)> listener);
    // Each script error that the host caught (uncaught errors of the entry script, callbacks,
    // hooks and routines), with its traceback. The application goes on; its exit code
    // becomes 1 unless the scripts quit with another.
    void OnScriptError(std::function<void(const ScriptError&)> listener);

    // Starts the application on a game package (an Android ZIP, an iOS or desktop folder) and
    // boots it as a device would.
    void StartPackage(const std::string& package);
    // Starts the application without a package and runs `script` as the entry file, with
    // `args` as its `arg` table. A script error at this point reaches OnScriptError; the
    // application stays steppable.
    void RunScript(const std::string& script, const std::vector<std::string>& args = {});
    // The same with the text of a chunk.
    void RunCode(const std::string& code, const std::string& chunkName = "=(embedded)");
    bool Started() const;
    // The persistent data folder in use (empty before the start).
    std::string DataFolder() const;

    // Steps up to `frames` frames; false once the scripts have asked to quit.
    bool Step(int frames = 1);
    // Steps until the scripts quit or a limit is reached.
    RunResult Run(const RunLimits& limits = {});
    bool QuitRequested() const;
    int ExitCode() const;
    int64_t FrameCount() const;
    double Time() const; // engine time, seconds

    // Pointer input in screen pixels (origin at the bottom left), dispatched in the next frame.
    void PointerDown(float x, float y, int pointer = 0);
    void PointerMove(float x, float y, int pointer = 0);
    void PointerUp(float x, float y, int pointer = 0);
    // Press and release at one point, a frame apart.
    void Click(float x, float y, int pointer = 0);

    // The screen as it would show now. Throws StartError when no drawing context can be made.
    Picture TakePicture();
    // A PNG of the screen; false (and a log line) when it cannot be written.
    bool SavePicture(const std::string& path);
    // The UI tree as text (the player's --dump-ui).
    std::string DumpUI();

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

} // namespace velmor
