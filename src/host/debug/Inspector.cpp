/*
 * Turns Lua values, stack frames and objects into JSON that a debug client can browse, and
 * evaluates or assigns expressions in a frame. Scopes and Describe hand out numbered references
 * through Add. Variables and SetVariable look those numbers up again in m_Refs, which stays valid
 * until Reset clears it. Evaluate and SetVariable both go through PushEvaluated, which writes
 * changed frame names back with AssignInFrame. Nearly all the work happens on the stack of L, with
 * values from other coroutines moved there first, so each helper's net effect on that stack
 * matters to its callers.
 */
#include "host/debug/Inspector.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "platform/lua/ChunkRewriter.h"
#include "platform/lua/ClassInfo.h"
#include "platform/lua/ObjectBox.h"

namespace velmor::debug {

namespace {

// (code, names, values, globals) -> changed, value. Runs `code` with the frame's names read
// from `values` and assignments to them recorded in `changed`; other names are globals.
constexpr const char* kEvaluator = R"lua(
return function(code, names, values, globals)
  local known, changed = {}, {}
  for _, n in ipairs(names) do known[n] = true end
  local env = setmetatable({}, {
    __index = function(_, k) if known[k] then return values[k] end return globals[k] end,
    __newindex = function(_, k, v) if known[k] then values[k] = v; changed[k] = true else globals[k] = v end end,
  })
  local f, err = loadstring("return " .. code, "=(evaluate)")
  if not f then f, err = loadstring(code, "=(evaluate)") end
  if not f then error(err, 0) end
  setfenv(f, env)
  return changed, f()
end
)lua";

// Field reads and writes go through small Lua functions so that lua_pcall can catch an error
// raised by a metamethod such as __index or __newindex.
constexpr const char* kGetField = "return function(o, k) return o[k] end";
constexpr const char* kSetField = "return function(o, k, v) o[k] = v end";

// Leaves the helper function on top of the stack in both cases. The chunk is compiled and run
// once; the function it returns is kept in the registry, and later calls find it there. The copy
// made before lua_setfield is needed because that call pops its value.
void PushHelper(lua_State* L, const char* code) {
    lua_getfield(L, LUA_REGISTRYINDEX, code); // keyed by the helper's own text
    if (lua_isfunction(L, -1)) return;
    lua_pop(L, 1);
    luaL_loadstring(L, code);
    lua_call(L, 0, 1);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, code);
}

// The cap counts source bytes, not output characters, so escapes don't shorten what is shown: 501
// bytes give the first 500 and then "...". The length is passed in so that a zero byte inside a
// Lua string doesn't end it.
std::string Quote(const char* s, size_t n) {
    std::string out = "\"";
    for (size_t i = 0; i < std::min<size_t>(n, 500); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') out += "\\n";
        else out += c;
    }
    if (n > 500) out += "...";
    return out + "\"";
}

// Tests lua_type rather than lua_isstring because lua_tostring converts a number in place, and
// changing a key that way would confuse the lua_next loop that calls this. The number 3 becomes
// "[3]", the form SetVariable turns back into a number key.
std::string KeyName(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TSTRING) return lua_tostring(L, index);
    if (lua_type(L, index) == LUA_TNUMBER) return fmt::format("[{}]", fmt::format("{:.14g}", lua_tonumber(L, index)));
    return fmt::format("[{}: {}]", luaL_typename(L, index), lua_topointer(L, index));
}

// Relative indices shift as soon as something is pushed, so they are fixed first: with five values
// on the stack, -1 becomes 5. Pseudo-indices such as LUA_GLOBALSINDEX lie at or below
// LUA_REGISTRYINDEX and pass through unchanged.
int Absolute(lua_State* L, int index) {
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

// Copies the message before popping, since the popped string may be collected. It returns the
// exception instead of throwing it so that the caller can restore its stack first.
std::runtime_error ErrorOnTop(lua_State* L) {
    std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(an error that is not a string)";
    lua_pop(L, 1);
    return std::runtime_error(message);
}

} // namespace

// Registry references are released through the old L before the new state replaces it. Numbering
// then starts again at 1, so a reference number means nothing after a Reset.
void Inspector::Reset(lua_State* state) {
    for (const auto& r : m_Refs)
        if (r.value != LUA_NOREF && L) luaL_unref(L, LUA_REGISTRYINDEX, r.value);
    m_Refs.clear();
    L = state;
}

// The number is the position plus one, because 0 in variablesReference says that a value has no
// children. The first entry gets 1 and is read back as m_Refs[0].
int Inspector::Add(Reference r) {
    m_Refs.push_back(r);
    return int(m_Refs.size());
}

// Leaves the stack as it found it. A table or userdata gets a new registry reference on each call,
// which keeps it alive and expandable until Reset; the other types carry reference 0.
nlohmann::json Inspector::Describe(const std::string& name, int index) {
    index = Absolute(L, index);
    nlohmann::json v{{"name", name}, {"variablesReference", 0}};
    const int type = lua_type(L, index);
    v["type"] = lua_typename(L, type);
    switch (type) {
    case LUA_TNIL: v["value"] = "nil"; break;
    case LUA_TBOOLEAN: v["value"] = lua_toboolean(L, index) ? "true" : "false"; break;
    case LUA_TNUMBER: v["value"] = fmt::format("{:.14g}", lua_tonumber(L, index)); break;
    case LUA_TSTRING: {
        size_t n = 0;
        const char* s = lua_tolstring(L, index, &n);
        v["value"] = Quote(s, n);
        break;
    }
    case LUA_TTABLE:
    case LUA_TUSERDATA: {
        std::string shown = fmt::format("{}: {}", lua_typename(L, type), lua_topointer(L, index));
        if (type == LUA_TTABLE) shown = fmt::format("table ({} in sequence): {}", lua_objlen(L, index), lua_topointer(L, index));
        if (auto* box = type == LUA_TUSERDATA ? platform::lua::ToObjectBox(L, index) : nullptr; box && box->info) {
            shown = box->info->fullName.empty() ? box->info->name : box->info->fullName;
            v["type"] = shown;
        }
        // luaL_ref pops what it stores, so a copy is pushed and the caller's value stays in place.
        lua_pushvalue(L, index);
        v["variablesReference"] = Add({Kind::Value, nullptr, 0, luaL_ref(L, LUA_REGISTRYINDEX)});
        v["value"] = shown;
        break;
    }
    default: v["value"] = fmt::format("{}: {}", lua_typename(L, type), lua_topointer(L, index));
    }
    return v;
}

// Nothing is read here: the entries record only the thread and level, and Variables walks the
// frame when the client opens a scope.
nlohmann::json Inspector::Scopes(lua_State* thread, int level) {
    return nlohmann::json::array({
        {{"name", "Locals"}, {"presentationHint", "locals"}, {"expensive", false},
         {"variablesReference", Add({Kind::Locals, thread, level})}},
        {{"name", "Upvalues"}, {"expensive", false}, {"variablesReference", Add({Kind::Upvalues, thread, level})}},
        {{"name", "Globals"}, {"expensive", true}, {"variablesReference", Add({Kind::Globals, nullptr, 0})}},
    });
}

// Pushes the function onto L, or nothing at all when the level doesn't exist, so callers pop only
// on true. lua_getinfo leaves it on the inspected thread's stack, hence the move.
bool Inspector::PushFrameFunction(lua_State* thread, int level) {
    lua_Debug ar;
    if (!lua_getstack(thread, level, &ar)) return false;
    lua_getinfo(thread, "f", &ar);
    if (thread != L) lua_xmove(thread, L, 1);
    return true;
}

void Inspector::AddTableEntries(nlohmann::json& out, int index) {
    index = Absolute(L, index);
    std::vector<nlohmann::json> entries;
    lua_pushnil(L);
    // lua_next walks the table raw, without metamethods. Only the value is popped in the loop,
    // since the key must remain for the next step.
    while (lua_next(L, index) != 0 && entries.size() < 2000) {
        entries.push_back(Describe(KeyName(L, -2), -1));
        lua_pop(L, 1);
    }
    if (entries.size() >= 2000) lua_pop(L, 2); // the key and value left by the loop cut short
    // Bracketed names come first, in numeric order: "[2]" precedes "[10]" because 2 < 10, where
    // plain text order would reverse them. Keys such as "[table: ...]" parse as 0, and the stable
    // sort keeps equal ones in traversal order.
    std::stable_sort(entries.begin(), entries.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
        const std::string &x = a["name"].get_ref<const std::string&>(), &y = b["name"].get_ref<const std::string&>();
        const bool xi = !x.empty() && x[0] == '[', yi = !y.empty() && y[0] == '[';
        if (xi != yi) return xi;
        if (xi) return std::atof(x.c_str() + 1) < std::atof(y.c_str() + 1);
        return x < y;
    });
    for (auto& e : entries) out.push_back(std::move(e));
    if (lua_getmetatable(L, index)) {
        out.push_back(Describe("(metatable)", -1));
        lua_pop(L, 1);
    }
}

void Inspector::AddObjectProperties(nlohmann::json& out, int index) {
    index = Absolute(L, index);
    auto* box = platform::lua::ToObjectBox(L, index);
    if (!box || !box->info) return;
    std::vector<std::string> names;
    // Walks from the object's own class up through its bases. A property redeclared in a derived
    // class is listed once, and static members are left out.
    for (auto* info = box->info; info; info = info->base)
        for (const auto& m : info->members)
            if (!m.isStatic && (m.kind == platform::lua::MemberKind::ReadOnlyProperty ||
                                m.kind == platform::lua::MemberKind::ReadWriteProperty) &&
                std::find(names.begin(), names.end(), m.name) == names.end())
                names.push_back(m.name);
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        PushHelper(L, kGetField);
        lua_pushvalue(L, index);
        lua_pushstring(L, name.c_str());
        // Reading a property may run code behind __index. A failure becomes that entry's value, so
        // one bad property doesn't lose the rest of the list.
        if (lua_pcall(L, 2, 1, 0) == 0) {
            out.push_back(Describe(name, -1));
        } else {
            out.push_back({{"name", name}, {"value", std::string("(error: ") + lua_tostring(L, -1) + ")"}, {"variablesReference", 0}});
        }
        lua_pop(L, 1);
    }
}

nlohmann::json Inspector::Variables(int reference) {
    if (reference < 1 || size_t(reference) > m_Refs.size()) throw std::runtime_error("the variables are gone: the game ran on");
    const Reference r = m_Refs[size_t(reference) - 1];
    // The cases may leave values behind, such as the frame's function or the globals table; the
    // lua_settop at the end drops them together.
    const int top = lua_gettop(L);
    nlohmann::json out = nlohmann::json::array();
    lua_Debug ar;
    switch (r.kind) {
    case Kind::Locals:
        if (lua_getstack(r.thread, r.level, &ar))
            for (int i = 1;; ++i) {
                const char* name = lua_getlocal(r.thread, &ar, i);
                if (!name) break;
                if (r.thread != L) lua_xmove(r.thread, L, 1);
                // "(for index)" and other temporaries, and the coverage counters' table, are left out.
                if (name[0] != '(' && !std::string_view(name).starts_with(platform::lua::kRewriterNamePrefix))
                    out.push_back(Describe(name, -1));
                lua_pop(L, 1);
            }
        break;
    case Kind::Upvalues:
        if (PushFrameFunction(r.thread, r.level)) {
            for (int i = 1;; ++i) {
                // Lua names the upvalues of a C function with an empty string, so those are shown
                // by position, as in "[1]".
                const char* name = lua_getupvalue(L, -1, i);
                if (!name) break;
                if (!std::string_view(name).starts_with(platform::lua::kRewriterNamePrefix))
                    out.push_back(Describe(*name ? name : fmt::format("[{}]", i), -1));
                lua_pop(L, 1);
            }
        }
        break;
    case Kind::Globals:
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        AddTableEntries(out, -1);
        break;
    case Kind::Value:
        lua_rawgeti(L, LUA_REGISTRYINDEX, r.value);
        if (lua_istable(L, -1)) AddTableEntries(out, -1);
        else {
            AddObjectProperties(out, -1);
            if (lua_getmetatable(L, -1)) {
                out.push_back(Describe("(metatable)", -1));
                lua_pop(L, 1);
            }
        }
        break;
    }
    lua_settop(L, top);
    return out;
}

// Assigns the value on top of L to the frame's innermost local called `name`, else to its
// upvalue of that name; pops the value. False when the frame has neither.
bool Inspector::AssignInFrame(lua_State* thread, int level, const std::string& name) {
    lua_Debug ar;
    if (lua_getstack(thread, level, &ar)) {
        // Locals come in order of declaration, so the last match is the innermost: with an outer x
        // in slot 1 and an inner x in slot 2, last ends as 2. Each lua_getlocal pushes a value,
        // which is popped at once to keep the value to assign on top.
        int last = 0;
        for (int i = 1; const char* n = lua_getlocal(thread, &ar, i); ++i) {
            lua_pop(thread, 1);
            if (name == n) last = i;
        }
        if (last) {
            if (thread != L) lua_xmove(L, thread, 1);
            lua_setlocal(thread, &ar, last);
            return true;
        }
    }
    if (PushFrameFunction(thread, level)) {
        for (int i = 1; const char* n = lua_getupvalue(L, -1, i); ++i) {
            lua_pop(L, 1);
            if (name == n) {
                // The stack holds the value, then the function. lua_setupvalue consumes the copy,
                // and the following pop removes both originals. Other closures sharing this
                // upvalue see the change too.
                lua_pushvalue(L, -2);
                lua_setupvalue(L, -2, i);
                lua_pop(L, 2);
                return true;
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return false;
}

// Leaves exactly one value on L, or throws with the stack restored. With a null thread, a negative
// level or a missing frame, the expression sees globals only.
void Inspector::PushEvaluated(lua_State* thread, int level, const std::string& expression) {
    const int top = lua_gettop(L);
    lua_Debug ar;
    const bool frame = thread && level >= 0 && lua_getstack(thread, level, &ar);
    lua_newtable(L); // the frame's values by name, kept to read the assignments back
    const int values = top + 1;
    // The evaluator first compiles the code behind "return ", so "x + 1" yields a value; a
    // statement like "x = 5" fails that and is compiled as written. Code that returns nothing
    // yields nil.
    PushHelper(L, kEvaluator);
    lua_pushstring(L, expression.c_str());
    // A nil can't be stored in the values table, so this list is what tells a local holding nil
    // from a global of the same name.
    lua_newtable(L); // the frame's names
    const int names = top + 4;
    int count = 0;
    if (frame) {
        // Upvalues first, then locals in order: an inner local hides an upvalue of its name.
        if (PushFrameFunction(thread, level)) {
            for (int i = 1; const char* name = lua_getupvalue(L, -1, i); ++i) {
                // Once the name has been stored in the list, the variable's value is on top again
                // for lua_setfield to take.
                lua_pushstring(L, name);
                lua_rawseti(L, names, ++count);
                lua_setfield(L, values, name);
            }
            lua_pop(L, 1);
        }
        for (int i = 1; const char* name = lua_getlocal(thread, &ar, i); ++i) {
            if (thread != L) lua_xmove(thread, L, 1);
            if (name[0] == '(') {
                lua_pop(L, 1);
                continue;
            }
            lua_pushstring(L, name);
            lua_rawseti(L, names, ++count);
            lua_setfield(L, values, name);
        }
    }
    lua_pushvalue(L, values);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    // On an error nothing is written back to the frame: "x = 1; error('no')" leaves a local x as
    // it was, though globals assigned before the error keep their new values.
    if (lua_pcall(L, 4, 2, 0) != 0) {
        auto e = ErrorOnTop(L);
        lua_settop(L, top);
        throw e;
    }
    // values, changed, result
    if (frame) {
        // Walks the changed names instead of the values, so an assignment of nil is written back
        // too. AssignInFrame pops the value fetched here, leaving the key on top for lua_next.
        lua_pushnil(L);
        while (lua_next(L, top + 2) != 0) {
            lua_pop(L, 1);
            lua_pushvalue(L, -1);
            lua_gettable(L, values);
            AssignInFrame(thread, level, lua_tostring(L, -2));
        }
    }
    // The result moves from top + 3 into the slot of the values table, and the changed set above
    // it is cut off.
    lua_replace(L, top + 1);
    lua_settop(L, top + 1);
}

// A table or userdata result stays expandable after the stack is reset, because Describe has put
// it in the registry.
nlohmann::json Inspector::Evaluate(lua_State* thread, int level, const std::string& expression) {
    const int top = lua_gettop(L);
    PushEvaluated(thread, level, expression);
    nlohmann::json v = Describe("", -1);
    lua_settop(L, top);
    return {{"result", v["value"]}, {"type", v["type"]}, {"variablesReference", v["variablesReference"]}};
}

nlohmann::json Inspector::SetVariable(int reference, const std::string& name, const std::string& expression) {
    if (reference < 1 || size_t(reference) > m_Refs.size()) throw std::runtime_error("the variables are gone: the game ran on");
    const Reference r = m_Refs[size_t(reference) - 1];
    const int top = lua_gettop(L);
    // Setting a table field or a global evaluates the expression without a frame, so a name in it
    // refers to a global even if the stopped function has a local so called.
    PushEvaluated(r.kind == Kind::Value || r.kind == Kind::Globals ? nullptr : r.thread, r.level, expression);
    const int value = lua_gettop(L);
    bool set = false;
    if (r.kind == Kind::Locals || r.kind == Kind::Upvalues) {
        // AssignInFrame pops its operand, and the original is still needed for the reply.
        lua_pushvalue(L, value);
        set = AssignInFrame(r.thread, r.level, name);
    } else if (r.kind == Kind::Globals || r.kind == Kind::Value) {
        PushHelper(L, kSetField);
        if (r.kind == Kind::Globals) lua_pushvalue(L, LUA_GLOBALSINDEX);
        else lua_rawgeti(L, LUA_REGISTRYINDEX, r.value);
        // "[3]" names a number key, anything else a string key.
        if (name.size() > 2 && name.front() == '[' && name.back() == ']') lua_pushnumber(L, std::atof(name.c_str() + 1));
        else lua_pushstring(L, name.c_str());
        lua_pushvalue(L, value);
        if (lua_pcall(L, 3, 0, 0) != 0) {
            auto e = ErrorOnTop(L);
            lua_settop(L, top);
            throw e;
        }
        set = true;
    }
    if (!set) {
        lua_settop(L, top);
        throw std::runtime_error("no variable '" + name + "' there");
    }
    nlohmann::json v = Describe(name, value);
    lua_settop(L, top);
    return {{"value", v["value"]}, {"type", v["type"]}, {"variablesReference", v["variablesReference"]}};
}

} // namespace velmor::debug
