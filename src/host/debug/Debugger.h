#pragma once
// The script debugger of one Lua state, driven by a DAP client (DapChannel).
//
// While a client is connected the debugger is a user of the state's shared hook (line
// events, platform/lua/HookHub.h) and watches the errors the host's message handler sees;
// with none it installs nothing, so a run without a client costs nothing. A stop (a
// breakpoint, a step, a pause, an error) blocks the Lua thread inside the hook or the
// handler and answers the client's requests until it says to go on. LuaJIT shares one hook
// among all coroutines, so breakpoints and steps follow the code into coroutines and the
// host's routines.
#include <lua.hpp>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/debug/Breakpoints.h"
#include "host/debug/DapChannel.h"
#include "host/debug/Inspector.h"
#include "host/debug/SourceMap.h"
#include "platform/lua/HookHub.h"
#include "platform/log/EngineLog.h"

namespace velmor::platform::lua {
class StateCore;
}

namespace velmor::debug {

class Debugger : public platform::lua::HookUser {
public:
    Debugger(std::shared_ptr<platform::lua::StateCore> core, platform::EngineLog& log, std::vector<std::string> roots);
    ~Debugger();

    // The capabilities an initialize request is answered with.
    static nlohmann::json Capabilities();

    // Takes a client. `launched`: the client started this run (disconnecting ends it unless
    // it says otherwise); attached clients leave the run going by default.
    void Connect(std::shared_ptr<DapChannel> channel, bool launched);
    bool Connected() const { return m_Channel != nullptr; }
    // Answers the requests waiting (call once a frame); drops a client that has gone.
    void Poll();
    // Answers requests until the client's configurationDone (or it leaves).
    void WaitForConfiguration();
    // Asked while the debugger waits (stopped, or for configuration): true ends the wait as
    // if the client had asked to end the run (a stop signal).
    void SetInterrupt(std::function<bool()> interrupted) { m_Interrupted = std::move(interrupted); }
    // The next line of the game's code stops with reason "entry".
    void StopOnEntry();
    // The client asked for the run to end (disconnect with terminateDebuggee, terminate).
    bool TerminateRequested() const { return m_Terminate; }
    // The client said disconnect, or went away.
    bool ClientLeft() const { return m_Left; }
    // The run is over: the client hears `exited` and `terminated` (attached clients; a
    // launching adapter sends them itself), and the hook goes.
    void EndRun(int exitCode, bool announce);

    void OnLine(lua_State* L, lua_Debug* ar, bool entered) override;

private:
    enum class Step { None, In, Over, Out };
    enum class Handled { Running, Resume };

    Handled Handle(const nlohmann::json& request);
    void HandleMessage(const DapMessage& message, bool stopped);
    void Stop(lua_State* L, const std::string& reason, int topLevel, const std::string& text = {});
    void Detach();
    // A stop signal while waiting: the run ends.
    bool Interrupted();
    bool StepDone(lua_State* L, lua_Debug* ar);
    bool BreakpointStops(lua_State* L, Breakpoint& bp);
    void LogPoint(lua_State* L, const Breakpoint& bp);
    void SetStep(Step step);
    int ThreadId(lua_State* L);
    lua_State* ThreadById(int id);
    nlohmann::json Threads();
    nlohmann::json StackTrace(const nlohmann::json& args);
    // The thread and level a frame id names.
    std::pair<lua_State*, int> Frame(int frameId);
    void Output(const std::string& category, const std::string& text);
    static void OnError(void* self, lua_State* L, bool uncaught);

    std::shared_ptr<platform::lua::StateCore> m_Core;
    lua_State* m_Main;
    platform::EngineLog& m_Log;
    platform::EngineLog::ListenerId m_Listener = 0;
    std::shared_ptr<DapChannel> m_Channel;
    bool m_Launched = false;
    bool m_Configured = false;
    bool m_Terminate = false;
    bool m_Hooked = false;
    bool m_Left = false;
    std::function<bool()> m_Interrupted;

    SourceMap m_Sources;
    BreakpointTable m_Breakpoints;
    Inspector m_Inspector;
    bool m_BreakUncaught = false, m_BreakCaught = false;

    // The line hook's caches: the last chunk's breakpoints and whether it is game code.
    const char* m_LastSource = nullptr;
    FileBreakpoints* m_LastFile = nullptr;
    bool m_LastIsGame = false;
    uint64_t m_CacheVersion = 0;

    Step m_Step = Step::None;
    bool m_EntryStop = false;
    bool m_Pause = false;
    lua_State* m_StepThread = nullptr;
    int m_StepThreadRef = LUA_NOREF; // keeps the stepping coroutine alive while it is compared
    int m_StepBase = 0;

    bool m_Stopped = false;     // inside Stop
    bool m_Busy = false;        // running Lua of its own: no stops, no hook work
    lua_State* m_StopThread = nullptr;
    int m_StopTop = 0;          // the level of the stopped frame (1 inside the error handler)
    std::string m_ExceptionText;

    int m_ThreadTable = LUA_NOREF; // weak: coroutine -> id
    std::unordered_map<int, std::string> m_ThreadNames;
    int m_NextThreadId = 2;
    lua_State* m_LastThread = nullptr;
};

} // namespace velmor::debug
