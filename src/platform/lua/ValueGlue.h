#pragma once
// How vectors and colours cross (Vec2, Vec3, Vec4, Color): one Lua value, which is a value
// of the scripts' Vector2 .. Color types (ValueTypes.lua), any table with the named fields
// ({x = 1, y = 2}; a colour's alpha may be left out) or an array ({1, 2}). They are pushed
// as values of those types. As a parameter of a bound function a vector may also be given
// as its numbers (`SetPivot(0.5, 0.5)`): the binder lets it take that many arguments
// (Binder.h); a colour takes three or four.
#include <lua.hpp>

#include <iterator>

#include "platform/engine/Vector.h"
#include "platform/lua/Errors.h"
#include "platform/lua/StateCore.h"

namespace velmor::platform::lua {

// Registers the value types' metatables for ValuePush; called when a state is made.
void OpenValueTypes(lua_State* L);

template <class V>
struct ValueShape;
template <>
struct ValueShape<Vec2> {
    static constexpr float Vec2::*kParts[] = {&Vec2::x, &Vec2::y};
    static constexpr const char* kKeys[] = {"x", "y"};
    static constexpr int kRequired = 2;
    static constexpr const char* kMeta = "velmor.Vector2";
};
template <>
struct ValueShape<Vec3> {
    static constexpr float Vec3::*kParts[] = {&Vec3::x, &Vec3::y, &Vec3::z};
    static constexpr const char* kKeys[] = {"x", "y", "z"};
    static constexpr int kRequired = 3;
    static constexpr const char* kMeta = "velmor.Vector3";
};
template <>
struct ValueShape<Vec4> {
    static constexpr float Vec4::*kParts[] = {&Vec4::x, &Vec4::y, &Vec4::z, &Vec4::w};
    static constexpr const char* kKeys[] = {"x", "y", "z", "w"};
    static constexpr int kRequired = 4;
    static constexpr const char* kMeta = "velmor.Vector4";
};
template <>
struct ValueShape<Color> {
    static constexpr float Color::*kParts[] = {&Color::r, &Color::g, &Color::b, &Color::a};
    static constexpr const char* kKeys[] = {"r", "g", "b", "a"};
    static constexpr int kRequired = 3; // alpha 1 when left out
    static constexpr const char* kMeta = "velmor.Color";
};

template <class V>
struct ConvertValue {
    using Shape = ValueShape<V>;
    static constexpr int kCount = static_cast<int>(std::size(Shape::kKeys));

    // --- one value ---
    static bool Is(lua_State* L, int idx) { return lua_istable(L, idx) && Read(L, idx, nullptr); }
    static V Get(lua_State* L, int idx, StateCore&) {
        V v{};
        if (!lua_istable(L, idx) || !Read(L, idx, &v)) throw ArgumentError("a vector or colour was expected");
        return v;
    }
    static void Push(lua_State* L, StateCore&, const V& v) {
        lua_createtable(L, 0, kCount);
        for (int i = 0; i < kCount; ++i) {
            lua_pushnumber(L, v.*Shape::kParts[i]);
            lua_setfield(L, -2, Shape::kKeys[i]);
        }
        lua_getfield(L, LUA_REGISTRYINDEX, Shape::kMeta);
        lua_setmetatable(L, -2);
    }

    // --- the numbers form of a parameter: arguments idx, idx + 1, ... ---
    // How many arguments from idx are its numbers (0: not this form).
    static int NumberCount(lua_State* L, int idx) {
        int n = 0;
        while (n < kCount && lua_type(L, idx + n) == LUA_TNUMBER) ++n;
        return n >= Shape::kRequired ? n : 0;
    }
    static V FromNumbers(lua_State* L, int idx, int count) {
        V v{};
        for (int i = 0; i < count; ++i) v.*Shape::kParts[i] = static_cast<float>(lua_tonumber(L, idx + i));
        return v;
    }

private:
    // Reads the table's named fields or, without the first of them, its array part; false
    // when a required component is not a number. `out` null: checks only.
    static bool Read(lua_State* L, int idx, V* out) {
        if (idx < 0) idx = lua_gettop(L) + idx + 1;
        lua_getfield(L, idx, Shape::kKeys[0]);
        const bool named = lua_type(L, -1) == LUA_TNUMBER;
        lua_pop(L, 1);
        for (int i = 0; i < kCount; ++i) {
            if (named)
                lua_getfield(L, idx, Shape::kKeys[i]);
            else
                lua_rawgeti(L, idx, i + 1);
            const bool number = lua_type(L, -1) == LUA_TNUMBER;
            if (number && out) out->*Shape::kParts[i] = static_cast<float>(lua_tonumber(L, -1));
            lua_pop(L, 1);
            if (!number && i < Shape::kRequired) return false;
        }
        return true;
    }
};

} // namespace velmor::platform::lua
