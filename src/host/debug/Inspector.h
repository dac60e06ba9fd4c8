#pragma once
// What the client sees of a stopped state: the scopes of a frame (locals, upvalues, globals),
// values that expand (tables, bound host objects with their properties), expressions
// evaluated in a frame and variables set. References are valid until the state runs on
// (Reset). Everything that runs Lua runs in a protected call: a failing expression or a
// property that raises is reported, never propagated into the game.
#include <lua.hpp>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmor::debug {

class Inspector {
public:
    // `L`: the thread the state stopped on (calls run on it).
    void Reset(lua_State* L);

    nlohmann::json Scopes(lua_State* thread, int level);
    nlohmann::json Variables(int reference);
    // `expression` in the frame: its value (result, type, variablesReference). Assignments
    // to the frame's locals and upvalues stick. Throws std::runtime_error with Lua's message.
    nlohmann::json Evaluate(lua_State* thread, int level, const std::string& expression);
    // Sets `name` in the scope or value behind `reference` to the value of `expression`.
    nlohmann::json SetVariable(int reference, const std::string& name, const std::string& expression);

private:
    enum class Kind { Locals, Upvalues, Globals, Value };
    struct Reference {
        Kind kind;
        lua_State* thread = nullptr;
        int level = 0;
        int value = LUA_NOREF; // registry reference of the table or object
    };
    int Add(Reference r);
    // {name, value, type, variablesReference} of the value on top of L's stack (left there).
    nlohmann::json Describe(const std::string& name, int index);
    // Pushes the function of the frame (for its upvalues); false when there is none.
    bool PushFrameFunction(lua_State* thread, int level);
    // Pushes the value of `expression` evaluated in the frame (levels < 0: globals only);
    // applies the frame assignments it made. Throws std::runtime_error.
    void PushEvaluated(lua_State* thread, int level, const std::string& expression);
    bool AssignInFrame(lua_State* thread, int level, const std::string& name);
    void AddTableEntries(nlohmann::json& out, int index);
    void AddObjectProperties(nlohmann::json& out, int index);

    lua_State* L = nullptr;
    std::vector<Reference> m_Refs;
};

} // namespace velmor::debug
