#include "platform/lua/ObjectBox.h"

#include <cstdio>
#include <new>
#include <string>

#include "platform/lua/CallGuard.h"
#include "platform/lua/StateCore.h"

namespace velmor::platform::lua {

void PushObjectBox(lua_State* L, StateCore& core, ClassInfo& info, void* ptr, void* identity,
                   const std::shared_ptr<ObjectToken>& token, const std::shared_ptr<void>& owner, Handover handover) {
    PushRef(L, core.refs.objectCache);
    lua_pushlightuserdata(L, identity);
    lua_rawget(L, -2);
    if (auto* cached = static_cast<ObjectBox*>(lua_touserdata(L, -1))) { // the cache holds boxes only
        // Same address, same token, related classes: the same object (a member at offset 0
        // of an unrelated class shares the address but is another object).
        bool related = cached->info == &info || cached->info->DerivesFrom(&info) || info.DerivesFrom(cached->info);
        bool sameObject = related && cached->token == token && cached->IsAlive();
        if (sameObject) {
            if (cached->info != &info && info.DerivesFrom(cached->info)) {
                cached->info = &info;
                cached->ptr = ptr;
            }
            if (owner && !cached->owner) cached->owner = owner;
            lua_remove(L, -2);
            return;
        }
    }
    const bool uncached = handover == Handover::Yes && owner && !token; // engine objects stay findable
    lua_settop(L, uncached ? -3 : -2); // the lookup's result, and the cache table when it is not needed

    void* mem = lua_newuserdata(L, sizeof(ObjectBox));
    auto* box = new (mem) ObjectBox();
    box->info = &info;
    box->ptr = ptr;
    box->identity = identity;
    box->token = token;
    box->owner = owner;
    if (info.Waiting()) core.classes.StorePending(L, info); // before its first instance is used
    info.hasInstances = true;
    PushRef(L, info.metatable);
    lua_setmetatable(L, -2);

    if (uncached) {
        box->uncachedIn = core.refs.objectCache;
        return;
    }
    lua_pushlightuserdata(L, identity);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4); // cache[identity] = userdata
    lua_remove(L, -2); // the cache table
}

int ObjectGc(lua_State* L) {
    if (ObjectBox* box = ToObjectBox(L, 1)) box->~ObjectBox();
    return 0;
}

int ObjectEq(lua_State* L) {
    ObjectBox* a = ToObjectBox(L, 1);
    ObjectBox* b = ToObjectBox(L, 2);
    // Engine equality: a destroyed object counts as none, so two dead handles are equal.
    const void* ia = a && a->IsAlive() ? a->identity : nullptr;
    const void* ib = b && b->IsAlive() ? b->identity : nullptr;
    lua_pushboolean(L, ia == ib);
    return 1;
}

namespace {
int ObjectToStringImpl(lua_State* L) {
    ObjectBox* box = ToObjectBox(L, 1);
    if (!box || !box->IsAlive()) {
        lua_pushliteral(L, "null");
        return 1;
    }
    std::string text;
    if (box->info->toString) {
        text = box->info->toString(box->ptr);
    } else {
        char address[32];
        std::snprintf(address, sizeof address, ": %p", box->identity);
        text = box->info->fullName + address;
    }
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}
} // namespace

int ObjectToString(lua_State* L) { return Guarded<ObjectToStringImpl>(L); }

} // namespace velmor::platform::lua
