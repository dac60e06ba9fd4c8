/*
 * Connects the frame profiler, the inspector and the source watcher to a session, as the options
 * ask. CheckDevToolOptions rejects bad combinations early, the constructor creates what needs the
 * engine alone, and Started adds what needs the Lua state. Finish takes it all down and also runs
 * from the destructor. The inspector's describer keeps the raw lua_State, so it must not be called
 * once that state is closed.
 */
#include "DevTools.h"

#include <lua.hpp>

#include "Session.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/devtools/inspector/Inspector.h"
#include "host/devtools/profiler/FrameTrace.h"
#include "host/scripting/LuaBehaviour.h"
#include "host/scripting/LuaManager.h"

namespace velmor::player {

namespace {
// A script component's table: its plain fields (numbers, strings, booleans; a table or an
// object by its kind), as the page shows them under "script".
void DescribeScript(lua_State* L, platform::Component& c, nlohmann::json& fields) {
    // The cast gives null for a component that is not a script, which then gets no "script" field.
    auto* behaviour = dynamic_cast<LuaBehaviour*>(&c);
    if (!behaviour || !behaviour->Table().IsLive()) return;
    const int base = lua_gettop(L);
    behaviour->Table().PushValue(L);
    auto script = nlohmann::json::object();
    lua_pushnil(L);
    // The size test comes after lua_next, so stopping at 64 stored fields leaves a key and a value
    // on the stack; the lua_settop below clears them. Skipped entries do not count towards the 64.
    while (lua_istable(L, base + 1) && lua_next(L, base + 1) != 0 && script.size() < 64) {
        // The type is tested before lua_tostring, which would turn a number key into a string in
        // place and confuse lua_next.
        if (lua_type(L, -2) == LUA_TSTRING) {
            const std::string key = lua_tostring(L, -2);
            switch (lua_type(L, -1)) {
            case LUA_TNUMBER: script[key] = lua_tonumber(L, -1); break;
            case LUA_TBOOLEAN: script[key] = bool(lua_toboolean(L, -1)); break;
            case LUA_TSTRING: script[key] = std::string(lua_tostring(L, -1)).substr(0, 120); break;
            case LUA_TTABLE: script[key] = "table"; break;
            case LUA_TUSERDATA: script[key] = "object"; break;
            default: break; // functions are the script's code, not its state
            }
        }
        // Drops the value and keeps the key, from which lua_next continues.
        lua_pop(L, 1);
    }
    lua_settop(L, base);
    if (!script.empty()) fields["script"] = std::move(script);
}
} // namespace

void AddDevToolOptions(CommandLine& line, PlayerOptions& o) {
    line.Add("--profile-trace FILE", &o.profileTrace, "run, exec: write a frame profile (Chrome trace-event JSON) to FILE");
    line.Add("--profile-folded FILE", &o.profileFolded, "run, exec: write the sampled Lua stacks as folded stacks to FILE");
    // The default is spelled out in the text because Notes adds one for string targets only.
    line.Add("--profile-interval MS", &o.profileInterval, "Lua sampling interval of the profiler (default 1)").Range(1, 1000);
    line.Add("--watch", &o.watch, "run DIR, exec: reload changed scripts and rebuild changed assets while the game runs");
    line.Add("--inspect [HOST:]PORT", &o.inspect, "run, exec, swarm: serve the live inspector page (loopback unless --inspect-any; port 0: any)");
    line.Add("--inspect-any", &o.inspectAny, "let --inspect listen on an address other machines can reach");
    line.Add("--inspect-token TOKEN", &o.inspectToken, "the inspector console's token (default: a fresh one, printed at start)");
}

// Options that merely tune a tool, such as the interval or the token, do not count as asking for
// one.
bool WantsDevTools(const PlayerOptions& o) {
    return !o.profileTrace.empty() || !o.profileFolded.empty() || !o.inspect.empty() || o.watch;
}

bool WantsOnlyInspector(const PlayerOptions& o) {
    return !o.inspect.empty() && o.profileTrace.empty() && o.profileFolded.empty() && !o.watch;
}

void CheckDevToolOptions(const PlayerOptions& o) {
    // With both options given and no --inspect, the message names --inspect-any.
    if (o.inspect.empty() && (o.inspectAny || !o.inspectToken.empty()))
        throw UsageError(std::string(o.inspectAny ? "--inspect-any" : "--inspect-token") + " needs --inspect");
    if (!o.inspect.empty()) {
        try {
            // Called for its exception alone; the constructor parses the address again. This way a
            // bad address is reported as a usage error.
            devtools::ParseInspectorAddress(o.inspect, o.inspectAny);
        } catch (const std::invalid_argument& e) {
            throw UsageError(e.what());
        }
    }
}

DevTools::DevTools(Session& session, const PlayerOptions& options) : m_Session(session), m_Options(options) {
    if (!options.profileTrace.empty() || !options.profileFolded.empty()) {
        // One trace serves both outputs, and either path may be empty.
        m_Trace = std::make_unique<devtools::FrameTrace>(options.profileTrace, options.profileFolded);
        // The engine gets a raw pointer while m_Trace keeps ownership, so Finish has to unregister
        // it before freeing it.
        session.Engine().AddPhaseWatcher(m_Trace.get());
    }
    if (!options.inspect.empty()) {
        const bool given = !options.inspectToken.empty();
        m_Inspector = std::make_unique<devtools::Inspector>(
            session.Engine(), devtools::ParseInspectorAddress(options.inspect, options.inspectAny),
            given ? options.inspectToken : devtools::NewInspectorToken());
        // A token given on the line is not echoed: the one who gave it knows it.
        session.Say("velmor-player: inspector at " + m_Inspector->Url() + " (console token: " +
                    (given ? std::string("the one given with --inspect-token") : m_Inspector->Token()) + ")");
    }
}

DevTools::~DevTools() { Finish(); }

void DevTools::Started(const WatchPlan* watch) {
    auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
    // Without a Lua state there is no watching, no Lua sampling and no script fields.
    if (!lua || !lua->GetLuaState()) return;
    if (m_Options.watch && watch) m_Watch = std::make_unique<SourceWatch>(m_Session, lua->GetLuaState()->L(), *watch);
    if (m_Trace) m_Trace->SampleLua(lua->GetLuaState()->L(), m_Options.profileInterval);
    if (m_Inspector) {
        lua_State* L = lua->GetLuaState()->L();
        m_Inspector->SetLuaState(L);
        m_Inspector->AddDescriber([L](platform::Component& c, nlohmann::json& fields) { DescribeScript(L, c, fields); });
    }
}

void DevTools::Finish() {
    m_Watch.reset();
    m_Inspector.reset();
    // Makes a second call harmless, as when the destructor follows an explicit Finish.
    if (!m_Trace) return;
    m_Session.Engine().RemovePhaseWatcher(m_Trace.get());
    if (auto problem = m_Trace->Finish(); !problem.empty()) m_Session.Say("velmor-player: the profile is incomplete: " + problem);
    m_Trace.reset();
}

} // namespace velmor::player
