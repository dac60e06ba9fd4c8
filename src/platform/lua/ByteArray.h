#pragma once
// Byte arrays in Lua: a userdata holding a copy of the bytes.
//
//   #bytes          the length
//   bytes[i]        byte i (1-based) as a number 0..255; nil outside 1..#bytes
//   bytes[i] = v    writes byte i (v taken modulo 256); outside 1..#bytes is an error
//   bytes:ToString(), tostring(bytes)   the bytes as a Lua string (a raw byte string)
//   LuaRuntime.ToBytes(s)               a byte array from a Lua string
// Where C++ expects bytes (std::vector<uint8_t>), a byte array or a Lua string is accepted.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmor::platform::lua {

class StateCore;

void OpenByteArrays(lua_State* L, StateCore& core);
void PushByteArray(lua_State* L, StateCore& core, const uint8_t* data, size_t size);
// The bytes of the byte array at `idx`, or an empty span with `ok` false when the value is
// not a byte array.
std::span<uint8_t> ToByteArray(lua_State* L, int idx, bool* ok = nullptr);
bool IsByteArray(lua_State* L, int idx);

} // namespace velmor::platform::lua
