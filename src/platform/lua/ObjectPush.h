#pragma once
// Pushing C++ objects: resolves the Lua class (the most derived declared class when the
// object's dynamic type is declared) and its ownership, then pushes the userdata.
#include <lua.hpp>

#include <memory>
#include <type_traits>
#include <typeinfo>

#include "platform/engine/Object.h"
#include "platform/lua/ClassInfo.h"
#include "platform/lua/ObjectBox.h"
#include "platform/lua/StateCore.h"

namespace velmor::platform::lua {

// Pushes `p` (nil when null or, for engine objects, destroyed). `owner` shares ownership of
// the object with the userdata; leave it empty for engine objects and borrowed pointers.
// Handover::Yes: `owner` is the last reference C++ keeps (ObjectBox.h).
template <class T>
void PushObject(lua_State* L, StateCore& core, T* p, const std::shared_ptr<void>& owner = {},
                Handover handover = Handover::No) {
    using U = std::remove_cv_t<T>;
    U* object = const_cast<U*>(p);
    if (!object) {
        lua_pushnil(L);
        return;
    }
    std::shared_ptr<ObjectToken> token;
    if constexpr (std::is_base_of_v<Object, U>) {
        if (object->IsDestroyed()) {
            lua_pushnil(L);
            return;
        }
        token = object->Token();
    }
    ClassInfo* info = nullptr;
    void* ptr = object;
    void* identity = object;
    if constexpr (std::is_polymorphic_v<U>) {
        identity = dynamic_cast<void*>(object);
        if (typeid(*object) != typeid(U)) {
            // A declared most-derived class: the complete object is an instance of it.
            if ((info = core.classes.FindDynamic(typeid(*object)))) ptr = identity;
        }
    }
    if (!info) info = &core.classes.Ensure<U>(L);
    PushObjectBox(L, core, *info, ptr, identity, token, owner, handover);
}

// The object at `idx` as a T*: nullptr for nil, for a dead handle and for anything that is
// not a T. `isT` tells these apart when not null.
template <class T>
T* ToObject(lua_State* L, int idx, bool* isT = nullptr) {
    ObjectBox* box = UseObjectBox(L, idx);
    void* p = box ? box->CastTo(KeyOf<T>()) : nullptr;
    if (isT) *isT = p != nullptr;
    return p && box->IsAlive() ? static_cast<T*>(p) : nullptr;
}

// True for nil and for objects of class T (alive or not).
template <class T>
bool IsObjectOrNil(lua_State* L, int idx) {
    if (lua_isnil(L, idx)) return true;
    ObjectBox* box = ToObjectBox(L, idx);
    return box && box->CastTo(KeyOf<T>()) != nullptr;
}

} // namespace velmor::platform::lua
