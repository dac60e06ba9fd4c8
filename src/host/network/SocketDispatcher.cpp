#include "host/network/SocketDispatcher.h"

#include <lua.hpp>

#include <cstdint>
#include <vector>

#include "host/core/Util.h"
#include "platform/lua/ByteArray.h"
#include "platform/lua/EmbeddedChunk.h"
#include "platform/lua/LuaState.h"

namespace velmor::embedded {
// Arguments: pushSingle, warnMissing, toBuffer, toByteArray, the member link of
// Velmor.NetworkManager (or nil) and the address of ReleaseRun. Returns the dispatch function,
// or nothing where the FFI is missing or the machine is not little-endian.
extern const platform::lua::EmbeddedChunk SocketDispatcher;
} // namespace velmor::embedded

namespace velmor {

namespace lua = platform::lua;

namespace {

// One entry of the batch as the Lua loop reads it (struct velmor_socket_entry below): a run of
// frames ([uint16 length][uint16 id][body]...) when `bytes` is set, else a single event.
struct DispatchEntry {
    const std::uint8_t* bytes;
    std::int32_t count;
    std::int32_t code;
    std::int32_t size; // bytes of the run from `bytes`
    std::int32_t unused;
};
static_assert(sizeof(DispatchEntry) == 24);

char kDispatcherKey; // registry key: the dispatch function, or false where it cannot run

lua::StateCore& CoreOf(lua_State* L) { return *static_cast<lua::StateCore*>(lua_touserdata(L, lua_upvalueindex(1))); }

// (rest, index): the buffer object of the single event at rest[index].
int PushSingle(lua_State* L) {
    const auto* rest = static_cast<const QueuedEntry*>(lua_touserdata(L, 1));
    const auto index = static_cast<std::size_t>(lua_tointeger(L, 2));
    lua::LuaValue::HandOver(rest[index].data).Push(L, CoreOf(L));
    return 1;
}

// Called through the FFI once a run has been dispatched to its last message.
void ReleaseRun(void* batch, std::int32_t index) noexcept {
    try {
        static_cast<SocketBatch*>(batch)->ReleaseRun(static_cast<std::size_t>(index));
    } catch (...) {
        // Only waking the producer can throw (out of memory); the bytes are released all the same.
    }
}

int WarnMissing(lua_State* L) {
    CoreOf(L).log.Warning("Lua function Network.OnSocket does not exist");
    return 0;
}

// (closed, bytes): a read-mode ByteBuffer over a copy of `bytes`, closed if asked.
int ToBuffer(lua_State* L) {
    std::size_t size = 0;
    const char* bytes = lua_tolstring(L, 2, &size);
    auto buffer = std::make_shared<ByteBuffer>(ByteArray(bytes, bytes + size));
    if (lua_toboolean(L, 1)) buffer->Close();
    ByteBuffer* raw = buffer.get();
    lua::LuaValue::Object(raw, std::move(buffer)).Push(L, CoreOf(L));
    return 1;
}

int ToByteArray(lua_State* L) {
    std::size_t size = 0;
    const char* bytes = lua_tolstring(L, 1, &size);
    lua::PushByteArray(L, CoreOf(L), reinterpret_cast<const std::uint8_t*>(bytes), size);
    return 1;
}

// Pushes the dispatch function and returns true, or pushes nothing and returns false.
bool PushDispatcher(lua_State* L, lua::StateCore& core) {
    lua_pushlightuserdata(L, &kDispatcherKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1)) return true;
    const bool tried = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (tried) return false;
    const int top = lua_gettop(L);
    bool ok = lua::LoadEmbedded(L, embedded::SocketDispatcher) == 0;
    if (ok) {
        for (lua_CFunction fn : {PushSingle, WarnMissing, ToBuffer, ToByteArray}) {
            lua_pushlightuserdata(L, &core);
            lua_pushcclosure(L, fn, 1);
        }
        if (lua::ClassInfo* net = core.classes.FindByFullName("Velmor.NetworkManager")) {
            core.classes.StorePending(L, *net); // the dispatcher reads its link's tables
            lua::PushRef(L, net->link);
        }
        else
            lua_pushnil(L);
        lua_pushlightuserdata(L, reinterpret_cast<void*>(&ReleaseRun));
        ok = lua_pcall(L, 6, 1, 0) == 0 && lua_isfunction(L, -1);
    }
    if (!ok) {
        lua_settop(L, top);
        lua_pushboolean(L, 0);
    }
    lua_pushlightuserdata(L, &kDispatcherKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    if (ok) return true;
    lua_settop(L, top);
    return false;
}

} // namespace

bool SocketDispatcher::Dispatch(SocketBatch& batch) {
    lua::LuaState* state = Util::ScriptState();
    if (!state || !state->IsOpen()) return false;
    lua_State* L = state->Thread();
    if (!lua_checkstack(L, 12) || !PushDispatcher(L, state->Core())) return false;
    batch.Claim();
    const std::span<const QueuedEntry> rest = batch.Rest();
    std::vector<DispatchEntry> entries;
    entries.reserve(rest.size());
    for (const QueuedEntry& e : rest)
        entries.push_back(e.run ? DispatchEntry{e.run->bytes.data() + e.offset, std::int32_t(e.count), 0,
                                                std::int32_t(e.run->bytes.size() - e.offset), 0}
                                : DispatchEntry{nullptr, 0, e.code, 0, 0});
    std::int32_t progress = 0;
    lua_pushlightuserdata(L, entries.data());
    lua_pushinteger(L, static_cast<lua_Integer>(entries.size()));
    lua_pushlightuserdata(L, &progress);
    lua_pushlightuserdata(L, const_cast<QueuedEntry*>(rest.data()));
    lua_pushlightuserdata(L, &batch);
    try {
        state->CallOnStack(5, 0);
    } catch (...) {
        batch.Consume(static_cast<std::size_t>(progress)); // the failing event counts as consumed
        throw;
    }
    batch.Consume(static_cast<std::size_t>(progress));
    return true;
}

} // namespace velmor
