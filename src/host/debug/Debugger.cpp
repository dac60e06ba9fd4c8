/*
 * Runs a debugging session on a Lua state: it answers the client's requests and stops scripts at
 * breakpoints, steps, pauses and errors. Connect installs a line hook and an error watch, through
 * which OnLine and OnError decide whether to stop. Stop then holds the script inside that very
 * call and handles messages until one resumes it; while scripts run, Poll handles them instead.
 * Detach undoes what Connect installed, and a null m_Channel means that no client is attached, so
 * code that handles a message must test it again afterwards.
 */
#include "host/debug/Debugger.h"

#include <filesystem>

#include <fmt/format.h>

#include "platform/lua/CodeLines.h"
#include "platform/lua/StateCore.h"

namespace velmor::debug {

namespace {
constexpr int kLevelsPerThread = 100000; // frame id = thread id * this + level
} // namespace

Debugger::Debugger(std::shared_ptr<platform::lua::StateCore> core, platform::EngineLog& log, std::vector<std::string> roots)
    : m_Core(std::move(core)), m_Main(m_Core->L), m_Log(log), m_Sources(std::move(roots)) {
    // Maps each coroutine to its id. The keys are weak, so being listed here does not keep a
    // finished coroutine from being collected.
    lua_newtable(m_Main);
    lua_createtable(m_Main, 0, 1);
    lua_pushliteral(m_Main, "k");
    lua_setfield(m_Main, -2, "__mode");
    lua_setmetatable(m_Main, -2);
    m_ThreadTable = luaL_ref(m_Main, LUA_REGISTRYINDEX);
}

Debugger::~Debugger() {
    Detach();
    // L is null once the state has been closed, and the reference has gone with it.
    if (m_Core->L) luaL_unref(m_Core->L, LUA_REGISTRYINDEX, m_ThreadTable);
}

// The filter names must match those that setExceptionBreakpoints compares with in Handle.
nlohmann::json Debugger::Capabilities() {
    return {{"supportsConfigurationDoneRequest", true},
            {"supportsConditionalBreakpoints", true},
            {"supportsHitConditionalBreakpoints", true},
            {"supportsLogPoints", true},
            {"supportsEvaluateForHovers", true},
            {"supportsSetVariable", true},
            {"supportsExceptionInfoRequest", true},
            {"supportsTerminateRequest", true},
            {"supportTerminateDebuggee", true},
            {"exceptionBreakpointFilters",
             nlohmann::json::array({{{"filter", "uncaught"}, {"label", "Uncaught script errors"}, {"default", true}},
                                    {{"filter", "caught"},
                                     {"label", "Errors the host catches in script callbacks"},
                                     {"default", false}}})}};
}

void Debugger::Connect(std::shared_ptr<DapChannel> channel, bool launched) {
    // Clears the hook, breakpoints and step of an earlier client, so each session starts empty.
    Detach();
    m_Channel = std::move(channel);
    m_Launched = launched;
    m_Terminate = m_Left = false;
    m_Configured = false;
    m_Core->errorWatch = &Debugger::OnError;
    m_Core->errorWatchData = this;
    platform::lua::HooksOf(m_Main).Add(*this, LUA_MASKLINE);
    m_Hooked = true;
    // Script and host lines reach the client as output; the console keeps its own.
    std::weak_ptr<DapChannel> weak = m_Channel;
    // The listener holds the channel weakly, so the log does not keep a connection open after
    // Detach. A stack is sent for everything but plain log lines, with exactly one line break
    // added if it lacks one.
    m_Listener = m_Log.AddListener([weak](const std::string& message, const std::string& stack, platform::LogType type) {
        auto client = weak.lock();
        if (!client) return;
        const bool plain = type == platform::LogType::Log;
        std::string text = message + "\n";
        if (!stack.empty() && !plain) text += stack + (stack.back() == '\n' ? "" : "\n");
        client->SendEvent("output", {{"category", plain ? "stdout" : "stderr"}, {"output", text}});
    });
}

// Can be called at any time and more than once, as each step checks for itself or just resets a
// value. m_Terminate and m_Left are not touched, so what the caller decided before the call
// survives it.
void Debugger::Detach() {
    if (m_Listener) m_Log.RemoveListener(m_Listener);
    m_Listener = 0;
    if (m_Core->L && m_Hooked) platform::lua::HooksOf(m_Core->L).Remove(*this);
    m_Hooked = false;
    // Another debugger may have put its own watch in place since; that one is left alone.
    if (m_Core->errorWatchData == this) {
        m_Core->errorWatch = nullptr;
        m_Core->errorWatchData = nullptr;
    }
    m_Channel.reset();
    m_Breakpoints = {};
    m_Step = Step::None;
    m_Pause = m_EntryStop = false;
    // The fresh table above starts again at version 1, so 0 cannot match it and the next line
    // looks its file up anew. Without this, m_LastFile could still point into the old table.
    m_CacheVersion = 0;
    m_LastSource = nullptr;
}

void Debugger::EndRun(int exitCode, bool announce) {
    if (m_Channel && announce) {
        m_Channel->SendEvent("exited", {{"exitCode", exitCode}});
        m_Channel->SendEvent("terminated");
    }
    Detach();
}

void Debugger::Output(const std::string& category, const std::string& text) {
    if (m_Channel) m_Channel->SendEvent("output", {{"category", category}, {"output", text + "\n"}});
}

void Debugger::Poll() {
    if (!m_Channel) return;
    // The channel is tested on each pass because a handled disconnect resets it.
    while (m_Channel && m_Channel->Pending())
        if (auto message = m_Channel->Next()) HandleMessage(*message, false);
    if (m_Channel && m_Channel->Closed()) {
        // The client went away without a word: as a disconnect with its defaults.
        m_Terminate = m_Launched;
        m_Left = true;
        Detach();
    }
}

// Asks the callback, if one is set, whether to give up. It then ends the session too, so the loops
// that wait for the client stop.
bool Debugger::Interrupted() {
    if (!m_Interrupted || !m_Interrupted()) return false;
    m_Terminate = true;
    Detach();
    return true;
}

// Clients send their breakpoints before configurationDone, so waiting here has them in place
// before the caller goes on. The wait is cut into quarter seconds to notice an interruption, and a
// client that has gone is left to Poll.
void Debugger::WaitForConfiguration() {
    while (m_Channel && !m_Configured && !Interrupted()) {
        if (auto message = m_Channel->Wait(0.25)) HandleMessage(*message, false);
        else if (m_Channel->Closed()) Poll();
    }
}

void Debugger::StopOnEntry() {
    // Gives the stop its reason "entry"; the step below is what causes it, at the next line of a
    // game script.
    m_EntryStop = true;
    m_Step = Step::In;
}

// An exception from a handler becomes an error response, so every handler may simply throw.
// `stopped` is true just for calls from Stop, where a resuming request must end the loop.
void Debugger::HandleMessage(const DapMessage& message, bool stopped) {
    if (!message.malformed.empty()) {
        Output("stderr", "velmor-player: ignored a malformed message: " + message.malformed);
        return;
    }
    const auto& request = message.body;
    if (request.value("type", "") != "request") return;
    try {
        if (Handle(request) == Handled::Resume && stopped) m_Stopped = false;
    } catch (const std::exception& e) {
        // The handler may have detached before it threw.
        if (m_Channel) m_Channel->RespondError(request, e.what());
    }
}

// Records where a step starts, from the thread and level of the last stop. The thread is held in
// the registry until the next call, so it cannot be collected and its address reused while
// StepDone compares against it.
void Debugger::SetStep(Step step) {
    m_Step = step;
    if (m_StepThreadRef != LUA_NOREF) luaL_unref(m_Main, LUA_REGISTRYINDEX, m_StepThreadRef);
    m_StepThreadRef = LUA_NOREF;
    m_StepThread = m_StopThread;
    if (step == Step::None || !m_StopThread) return;
    // A thread can push only itself and only on its own stack, so it is moved to the main stack,
    // where the reference is made.
    lua_pushthread(m_StopThread);
    if (m_StopThread != m_Main) lua_xmove(m_StopThread, m_Main, 1);
    m_StepThreadRef = luaL_ref(m_Main, LUA_REGISTRYINDEX);
    lua_Debug ar;
    // In LuaJIT the low 16 bits of i_ci are the frame's offset in its stack, which grows with each
    // nested call. The bits above differ between lua_getstack and a hook, so both sides of the
    // comparison are masked.
    m_StepBase = lua_getstack(m_StopThread, m_StopTop, &ar) ? (ar.i_ci & 0xffff) : 0;
}

// Resume tells a stopped script to go on; Running changes nothing, so a stopped one keeps waiting.
Debugger::Handled Debugger::Handle(const nlohmann::json& request) {
    const std::string command = request.value("command", "");
    const nlohmann::json args = request.value("arguments", nlohmann::json::object());
    DapChannel& c = *m_Channel;
    if (command == "initialize") {
        c.Respond(request, Capabilities());
    } else if (command == "attach") {
        // The initialized event asks the client for its breakpoints, which it ends with
        // configurationDone.
        c.Respond(request);
        c.SendEvent("initialized");
    } else if (command == "launch") {
        c.RespondError(request, "this player is running already: attach to it instead of launching");
    } else if (command == "setBreakpoints") {
        const std::string path = SourceMap::Normalise(args.value("source", nlohmann::json::object()).value("path", ""));
        m_Busy = true;
        auto reply = m_Breakpoints.Set(m_Main, path, args.value("breakpoints", nlohmann::json::array()));
        m_Busy = false;
        c.Respond(request, {{"breakpoints", reply}});
    } else if (command == "setExceptionBreakpoints") {
        // Each request carries the whole set, so an empty list turns both off.
        m_BreakUncaught = m_BreakCaught = false;
        for (const auto& f : args.value("filters", nlohmann::json::array())) {
            m_BreakUncaught = m_BreakUncaught || f == "uncaught";
            m_BreakCaught = m_BreakCaught || f == "caught";
        }
        c.Respond(request);
    } else if (command == "configurationDone") {
        m_Configured = true;
        c.Respond(request);
    } else if (command == "threads") {
        c.Respond(request, {{"threads", Threads()}});
    } else if (command == "stackTrace") {
        c.Respond(request, StackTrace(args));
    } else if (command == "scopes") {
        // Levels shift as soon as scripts run, so a frame id has a meaning just during a stop.
        if (!m_Stopped) throw std::runtime_error("the game is running: pause it first");
        auto [thread, level] = Frame(args.value("frameId", 0));
        c.Respond(request, {{"scopes", m_Inspector.Scopes(thread, level)}});
    } else if (command == "variables") {
        m_Busy = true;
        auto vars = m_Inspector.Variables(args.value("variablesReference", 0));
        m_Busy = false;
        c.Respond(request, {{"variables", vars}});
    } else if (command == "evaluate") {
        lua_State* thread = nullptr;
        int level = -1;
        // Without a frame the thread stays null and the level -1, and while the game runs a given
        // frameId is ignored.
        if (m_Stopped && args.contains("frameId")) std::tie(thread, level) = Frame(args.value("frameId", 0));
        if (!m_Stopped) m_Inspector.Reset(m_Main);
        m_Busy = true;
        // m_Busy makes OnLine and OnError return at once, so Lua run for the debugger cannot stop
        // inside the debugger. It must be cleared on a throw too, or breakpoints would stay dead
        // from then on.
        try {
            auto result = m_Inspector.Evaluate(thread, level, args.value("expression", ""));
            m_Busy = false;
            c.Respond(request, result);
        } catch (...) {
            m_Busy = false;
            throw;
        }
    } else if (command == "setVariable") {
        m_Busy = true;
        try {
            auto result = m_Inspector.SetVariable(args.value("variablesReference", 0), args.value("name", ""),
                                                  args.value("value", ""));
            m_Busy = false;
            c.Respond(request, result);
        } catch (...) {
            m_Busy = false;
            throw;
        }
    } else if (command == "source") {
        // The reference may stand in the arguments or in their source object; the former wins.
        const int ref = args.value("sourceReference", args.value("source", nlohmann::json::object()).value("sourceReference", 0));
        auto text = m_Sources.TextOf(ref);
        if (!text) throw std::runtime_error("no such source");
        c.Respond(request, {{"content", *text}});
    } else if (command == "exceptionInfo") {
        c.Respond(request, {{"exceptionId", "error"}, {"description", m_ExceptionText}, {"breakMode", "always"}});
    } else if (command == "continue") {
        SetStep(Step::None);
        c.Respond(request, {{"allThreadsContinued", true}});
        return Handled::Resume;
    } else if (command == "next" || command == "stepIn" || command == "stepOut") {
        SetStep(command == "next" ? Step::Over : command == "stepIn" ? Step::In : Step::Out);
        c.Respond(request);
        return Handled::Resume;
    } else if (command == "pause") {
        // Takes effect in OnLine, at the next line of a game script.
        m_Pause = true;
        c.Respond(request);
    } else if (command == "disconnect" || command == "terminate") {
        // A disconnect that does not say otherwise ends a game the client launched and leaves one
        // it attached to running.
        m_Terminate = command == "terminate" || args.value("terminateDebuggee", m_Launched);
        c.Respond(request);
        if (command == "terminate" && m_Launched) return Handled::Resume; // the run ends; exited and terminated follow
        m_Left = true;
        // May destroy the channel that `c` refers to, so the response has to go out before it.
        Detach();
        return Handled::Resume;
    } else {
        throw std::runtime_error("unknown request '" + command + "'");
    }
    return Handled::Running;
}

// The main thread is 1; a coroutine gets its number the first time it is seen and keeps it. L's
// stack is left as it was.
int Debugger::ThreadId(lua_State* L) {
    if (L == m_Main) return 1;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ThreadTable);
    lua_pushthread(L);
    lua_rawget(L, -2);
    int id = int(lua_tointeger(L, -1));
    lua_pop(L, 1);
    // A missing entry reads as nil, which converts to 0, so 0 is not usable as an id.
    if (id == 0) {
        id = m_NextThreadId++;
        lua_pushthread(L);
        lua_pushinteger(L, id);
        lua_rawset(L, -3);
        // Named by where it started: its outermost function.
        lua_Debug ar;
        int level = 0;
        while (lua_getstack(L, level + 1, &ar)) ++level;
        std::string where = "?";
        if (lua_getstack(L, level, &ar) && lua_getinfo(L, "S", &ar)) {
            const std::string& path = m_Sources.PathOf(ar.source);
            where = fmt::format("{}:{}", path.empty() ? ar.short_src : std::filesystem::path(path).filename().string(),
                                ar.linedefined);
        }
        m_ThreadNames[id] = fmt::format("coroutine {} ({})", id - 1, where);
    }
    lua_pop(L, 1);
    return id;
}

// Returns null for an unknown id, and also for a coroutine already collected, as its weak entry is
// gone.
lua_State* Debugger::ThreadById(int id) {
    if (id == 1) return m_Main;
    lua_State* found = nullptr;
    lua_rawgeti(m_Main, LUA_REGISTRYINDEX, m_ThreadTable);
    lua_pushnil(m_Main);
    while (lua_next(m_Main, -2) != 0) {
        // The scan goes on after a match: lua_next takes its last key off the stack at the end,
        // and leaving early would strand it there.
        if (lua_tointeger(m_Main, -1) == id) found = lua_tothread(m_Main, -2);
        lua_pop(m_Main, 1);
    }
    lua_pop(m_Main, 1);
    return found;
}

nlohmann::json Debugger::Threads() {
    nlohmann::json out = nlohmann::json::array({{{"id", 1}, {"name", "main"}}});
    std::vector<std::pair<int, std::string>> live;
    lua_rawgeti(m_Main, LUA_REGISTRYINDEX, m_ThreadTable);
    lua_pushnil(m_Main);
    while (lua_next(m_Main, -2) != 0) {
        lua_State* co = lua_tothread(m_Main, -2);
        lua_Debug ar;
        // Suspended, or running (it has frames); a finished one is left out.
        if (co && (lua_status(co) == LUA_YIELD || lua_getstack(co, 0, &ar))) {
            const int id = int(lua_tointeger(m_Main, -1));
            live.emplace_back(id, m_ThreadNames[id]);
        }
        lua_pop(m_Main, 1);
    }
    lua_pop(m_Main, 1);
    // A Lua table is walked in no fixed order; sorting by id keeps the client's list steady.
    std::sort(live.begin(), live.end());
    for (auto& [id, name] : live) out.push_back({{"id", id}, {"name", name}});
    return out;
}

// Undoes the numbering of StackTrace: 300002 is thread 3, level 2.
std::pair<lua_State*, int> Debugger::Frame(int frameId) {
    lua_State* thread = ThreadById(frameId / kLevelsPerThread);
    if (!thread) throw std::runtime_error("no such frame");
    return {thread, frameId % kLevelsPerThread};
}

nlohmann::json Debugger::StackTrace(const nlohmann::json& args) {
    if (!m_Stopped) throw std::runtime_error("the game is running: pause it first");
    const int threadId = args.value("threadId", 1);
    lua_State* thread = ThreadById(threadId);
    if (!thread) throw std::runtime_error("no such thread");
    const int start = args.value("startFrame", 0), wanted = args.value("levels", 0);
    nlohmann::json frames = nlohmann::json::array();
    // The stopped thread starts at m_StopTop, which hides the error handler's own frame after an
    // error. Ids are built from the real level, so they still lead to the right frame.
    int level = thread == m_StopThread ? m_StopTop : 0, shown = 0, total = 0;
    lua_Debug ar;
    for (; lua_getstack(thread, level, &ar); ++level, ++total) {
        // Frames outside the requested window are still counted: startFrame 20 and levels 20 on a
        // stack of 50 send frames 20 to 39 and a total of 50.
        if (total < start || (wanted > 0 && shown >= wanted)) continue;
        lua_getinfo(thread, "Sln", &ar);
        // A C function has currentline -1, sent as 0.
        nlohmann::json f{{"id", threadId * kLevelsPerThread + level}, {"line", std::max(ar.currentline, 0)}, {"column", 1}};
        if (ar.what && std::string_view(ar.what) == "C") {
            f["name"] = ar.name ? fmt::format("[C] {}", ar.name) : "[C]";
            f["presentationHint"] = "subtle";
        } else {
            const std::string name = ar.name ? ar.name : (std::string_view(ar.what) == "main" ? "main chunk" : "function");
            f["name"] = ar.linedefined > 0 ? fmt::format("{} (line {})", name, ar.linedefined) : name;
            const char* source = ar.source;
            // Lua names a chunk "@file" or "=label"; without either mark the name is the chunk's
            // text, which can be shown as it is.
            const bool code = source && source[0] != '@' && source[0] != '=';
            f["source"] = m_Sources.SourceOf(source, code ? source : "-- the source of this chunk is not available");
        }
        frames.push_back(std::move(f));
        ++shown;
    }
    return {{"stackFrames", frames}, {"totalFrames", total}};
}

bool Debugger::StepDone(lua_State* L, lua_Debug* ar) {
    if (m_Step == Step::In) return true;
    auto originLeft = [&] {
        lua_Debug probe;
        // True when the stepping thread has yielded or has no frames left. If it merely resumed
        // the coroutine now running, it still has frames and the step waits for it.
        return lua_status(m_StepThread) == LUA_YIELD || !lua_getstack(m_StepThread, 0, &probe);
    };
    const int base = ar->i_ci & 0xffff;
    if (L != m_StepThread) return originLeft();
    // For a step begun at offset 40, Over runs through a call at 52 and stops back at 40, while
    // Out waits for a smaller offset, such as 28.
    return m_Step == Step::Over ? base <= m_StepBase : base < m_StepBase;
}

// The order matters: a hit counts only if the condition holds, the hit condition sees the new
// count, and a log point that passes both prints and lets the script run on.
bool Debugger::BreakpointStops(lua_State* L, Breakpoint& bp) {
    if (!bp.condition.empty()) {
        m_Inspector.Reset(L);
        m_Busy = true;
        bool holds = false;
        try {
            auto v = m_Inspector.Evaluate(L, 0, bp.condition);
            // As in Lua, just nil and false fail; 0 holds.
            holds = v["result"] != "nil" && v["result"] != "false";
        } catch (const std::exception& e) {
            Output("stderr", std::string("velmor-player: the breakpoint's condition failed: ") + e.what());
            // Stops on a condition that cannot be evaluated, so a typing mistake shows instead of
            // silently disabling the breakpoint.
            holds = true;
        }
        m_Busy = false;
        m_Inspector.Reset(nullptr);
        if (!holds) return false;
    }
    ++bp.hits;
    if (!bp.HitConditionHolds()) return false;
    if (!bp.logMessage.empty()) {
        LogPoint(L, bp);
        return false;
    }
    return true;
}

// A log point's message with each {expression} replaced by its value.
void Debugger::LogPoint(lua_State* L, const Breakpoint& bp) {
    std::string text;
    m_Inspector.Reset(L);
    m_Busy = true;
    const std::string& m = bp.logMessage;
    for (size_t i = 0; i < m.size(); ++i) {
        // The expression runs to the first closing brace: "hp {hp}" gives "hp 7" when hp is 7. A
        // brace that is never closed is copied as text, and an expression that fails leaves its
        // error in braces.
        const size_t close = m[i] == '{' ? m.find('}', i) : std::string::npos;
        if (close == std::string::npos) {
            text += m[i];
            continue;
        }
        try {
            auto v = m_Inspector.Evaluate(L, 0, m.substr(i + 1, close - i - 1));
            std::string shown = v["result"];
            // Takes off the quotes around a string value, so it reads as part of the sentence.
            if (v["type"] == "string" && shown.size() >= 2) shown = shown.substr(1, shown.size() - 2);
            text += shown;
        } catch (const std::exception& e) {
            text += std::string("{") + e.what() + "}";
        }
        i = close;
    }
    m_Busy = false;
    m_Inspector.Reset(nullptr);
    Output("console", text);
}

void Debugger::OnLine(lua_State* L, lua_Debug* ar, bool entered) {
    (void)entered;
    // Runs for each line of Lua while a client is attached, so the cheap tests come first and file
    // lookups are cached.
    if (m_Busy || !m_Channel) return;
    if (m_Channel->Pending()) {
        // A step request handled by this Poll takes its thread from here.
        m_StopThread = L;
        Poll();
        if (!m_Channel) return;
    }
    if (L != m_LastThread) {
        m_LastThread = L;
        ThreadId(L); // a coroutine is listed from its first line
    }
    // Compares the name's pointer, not its text, so consecutive lines of one chunk skip the
    // lookup. m_LastFile points into the breakpoint table; a change there raises the version, and
    // the pointer is renewed before its next use.
    if (ar->source != m_LastSource || m_CacheVersion != m_Breakpoints.Version()) {
        m_LastSource = ar->source;
        m_CacheVersion = m_Breakpoints.Version();
        m_LastIsGame = !platform::lua::IsRuntimeChunkName(ar->source);
        const std::string& path = m_Sources.PathOf(ar->source);
        m_LastFile = path.empty() ? nullptr : m_Breakpoints.For(path);
    }
    if (!m_LastIsGame) return; // the runtime's own scripts are stepped over
    std::string reason;
    if (m_Pause) reason = "pause";
    else if (m_Step != Step::None && StepDone(L, ar)) reason = m_EntryStop ? "entry" : "step";
    // A pause or a finished step comes first; the condition and hit count of a breakpoint on the
    // same line are then not looked at.
    if (reason.empty() && m_LastFile) {
        auto it = m_LastFile->find(ar->currentline);
        if (it != m_LastFile->end() && BreakpointStops(L, it->second)) reason = "breakpoint";
    }
    if (!reason.empty()) Stop(L, reason, 0);
}

// The watch is a plain function pointer, so the debugger comes in as `self`. The error value is at
// index 1 of L's stack, and level 1 is passed on to skip the frame that reports the error.
void Debugger::OnError(void* self, lua_State* L, bool uncaught) {
    auto* d = static_cast<Debugger*>(self);
    if (d->m_Busy || !d->m_Channel || !(uncaught ? d->m_BreakUncaught : d->m_BreakCaught)) return;
    // Numbers count as strings here; a table gives "(an error object: table)".
    std::string text = lua_isstring(L, 1) ? lua_tostring(L, 1) : std::string("(an error object: ") + luaL_typename(L, 1) + ")";
    d->Stop(L, "exception", 1, text);
}

// Returns when the script may go on. Until then it blocks the Lua thread inside the hook or error
// call, which keeps the frames in place for the client to inspect.
void Debugger::Stop(lua_State* L, const std::string& reason, int topLevel, const std::string& text) {
    // This stop answers a pending pause, entry stop or step, so none of them may fire again on the
    // next line.
    m_Pause = m_EntryStop = false;
    SetStep(Step::None);
    m_Stopped = true;
    m_StopThread = L;
    m_StopTop = topLevel;
    m_ExceptionText = text;
    m_Inspector.Reset(L);
    nlohmann::json body{{"reason", reason}, {"threadId", ThreadId(L)}, {"allThreadsStopped", true}};
    if (!text.empty()) body["text"] = text, body["description"] = "Paused on an error: " + text;
    m_Channel->SendEvent("stopped", body);
    // Ends when a request clears m_Stopped, when the client leaves or when the host interrupts.
    while (m_Stopped && m_Channel && !Interrupted()) {
        if (auto message = m_Channel->Wait(0.25)) HandleMessage(*message, true);
        else if (m_Channel->Closed()) {
            m_Terminate = m_Launched;
            m_Left = true;
            Detach();
        }
    }
    // The last two ways out of the loop do not clear it themselves.
    m_Stopped = false;
    m_Inspector.Reset(nullptr);
}

} // namespace velmor::debug
