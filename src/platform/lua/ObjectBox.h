#pragma once
// The userdata behind every C++ object a script holds.
//
// A box refers to its object in one of three ways:
//  - engine objects (scene objects, components): a raw pointer plus the object's token;
//    once the object is destroyed the box is dead: it compares equal to any other dead
//    box and indexing a property through it raises "attempt to index X on a nil value";
//  - owned plain objects (made with New, or handed over as shared_ptr/unique_ptr): the box
//    shares ownership, so the object lives at least as long as the userdata;
//  - borrowed plain objects (a raw pointer to a plain class): the caller guarantees the
//    object outlives every script reference to it.
// The same object always reaches Lua as the same userdata while that userdata lives (a
// weak-valued identity cache), so objects work as table keys and compare with ==.
//
// Entering the cache costs more than the rest of a push, so an object that C++ hands over
// (it keeps no reference of its own: a fresh value, a received message) gets a userdata
// that stays out of the cache until a script gives the object back to C++ (UseObjectBox):
// before that C++ has no way to push it again.
#include <lua.hpp>

#include <cstdint>
#include <memory>

#include "platform/engine/Object.h"
#include "platform/lua/ClassInfo.h"

namespace velmor::platform::lua {

class StateCore;

struct ObjectBox {
    static constexpr uint32_t kMagic = 0x564c4f42;
    uint32_t magic = kMagic;
    int32_t uncachedIn = LUA_NOREF; // a handed-over box: registry ref of the cache it is not in yet
    ClassInfo* info = nullptr; // class of `ptr` (the most derived declared class known)
    void* ptr = nullptr;
    void* identity = nullptr;  // address of the complete object: the identity-cache key
    std::shared_ptr<ObjectToken> token; // engine objects only
    std::shared_ptr<void> owner;        // owned plain objects only

    bool IsAlive() const { return token ? token->object != nullptr : ptr != nullptr; }
    // The object as an instance of `target`, or nullptr when it is not one (dead or not).
    void* CastTo(TypeKey target) const { return info->CastTo(ptr, target); }
};

// The box at `idx`, or nullptr when the value is not an object of this runtime.
// On every bound call's self: two API calls. Only userdata give an address, and a light
// userdata's length is 0, so the length test alone tells a box-sized full userdata.
inline ObjectBox* ToObjectBox(lua_State* L, int idx) {
    auto* box = static_cast<ObjectBox*>(lua_touserdata(L, idx));
    if (!box || lua_objlen(L, idx) != sizeof(ObjectBox)) return nullptr;
    return box->magic == ObjectBox::kMagic ? box : nullptr;
}

// The box at `idx` when C++ is about to use the object (as an argument, as self, as a
// value it may keep): a handed-over box enters the identity cache now.
inline ObjectBox* UseObjectBox(lua_State* L, int idx) {
    ObjectBox* box = ToObjectBox(L, idx);
    if (box && box->uncachedIn != LUA_NOREF && lua_checkstack(L, 3)) { // false only at the stack's hard limit
        if (idx < 0) idx = lua_gettop(L) + idx + 1;
        lua_rawgeti(L, LUA_REGISTRYINDEX, box->uncachedIn);
        lua_pushlightuserdata(L, box->identity);
        lua_pushvalue(L, idx);
        lua_rawset(L, -3);
        lua_pop(L, 1);
        box->uncachedIn = LUA_NOREF;
    }
    return box;
}

// Whether the pusher keeps a reference to the object it pushes (see above).
enum class Handover { No, Yes };

// Pushes the userdata for an object: the cached one when the object already has one (its
// class is upgraded when `info` is more derived, its ownership when `owner` is set), a new
// one otherwise. `ptr` must point to an instance of `info`'s class.
void PushObjectBox(lua_State* L, StateCore& core, ClassInfo& info, void* ptr, void* identity,
                   const std::shared_ptr<ObjectToken>& token, const std::shared_ptr<void>& owner,
                   Handover handover = Handover::No);

// Metamethods shared by every class (installed by the class registry).
int ObjectGc(lua_State* L);
int ObjectEq(lua_State* L);
int ObjectToString(lua_State* L);

} // namespace velmor::platform::lua
