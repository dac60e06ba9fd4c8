#pragma once
// The per-state context shared by a LuaState, its bindings and every reference handle.
//
// Handles (LuaFunction, LuaTable, objects read from Lua) keep the core alive through a
// shared_ptr, so they can be tested after the state is gone: `L` is null from the moment
// disposal starts, and every handle then counts as released.
#include <lua.hpp>

#include <atomic>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/lua/ClassInfo.h"
#include "platform/lua/LargeBlockCache.h"
#include "platform/lua/Logger.h"
#include "platform/lua/Namespaces.h"

namespace velmor::platform::lua {

class ChunkRewriter;
class FileSource;
struct EnumInfo;

// Base of the per-function data the binder attaches to its closures; owned by the core, which
// destroys each as its own type. No virtual destructor: a vtable and type record per bound
// member would be data the loader relocates at every start.
struct BindingBase {};

class StateCore : public std::enable_shared_from_this<StateCore> {
public:
    explicit StateCore(lua_State* L);
    ~StateCore();
    StateCore(const StateCore&) = delete;
    StateCore& operator=(const StateCore&) = delete;

    lua_State* L = nullptr; // the main thread; null once disposal has started
    // The thread running the innermost bound C++ function, when it is not the main thread:
    // calls from C++ into Lua made during that function run on it.
    lua_State* active = nullptr;
    lua_State* Thread() const { return active ? active : L; }
    // Bound C++ functions running now, one inside another (each nesting is a return trip
    // Lua -> C++ -> Lua on the C stack). Bounded so that recursion through bound functions
    // ends in a Lua "stack overflow" error instead of exhausting the C stack.
    int nativeDepth = 0;
    static constexpr int kMaxNativeDepth = 200;
    Logger log;
    std::shared_ptr<FileSource> files;
    ClassRegistry classes{*this};
    std::unordered_map<TypeKey, std::unique_ptr<EnumInfo>> enums;
    DottedNameCache names;
    int declarations = 0; // classes and enumerations declared so far (their sequence numbers)

    // Told of every error the host's message handler sees, before the stack unwinds (a
    // debugger stops there). `uncaught`: the error leaves a chunk the host runs (the entry
    // script, a module it requires) rather than a callback. Null: nobody watches.
    void (*errorWatch)(void* data, lua_State* L, bool uncaught) = nullptr;
    void* errorWatchData = nullptr;
    // Rewrites scripts as they load (ChunkRewriter.h); told when the state closes. Null: none.
    ChunkRewriter* rewriter = nullptr;

    // Registry references of runtime helpers, made when the state is created.
    struct Refs {
        int traceback = LUA_NOREF;       // message handler: error -> {message, traceback}
        int chunkTraceback = LUA_NOREF;  // the same for the chunks the host runs (DoFile, DoString, Require)
        int objectCache = LUA_NOREF;     // weak-valued: object identity -> userdata
        int objectGc = LUA_NOREF;        // shared __gc of object userdata
        int objectEq = LUA_NOREF;        // shared __eq of engine-object userdata
        int byteArrayMeta = LUA_NOREF;   // metatable of byte arrays
        int int64Box = LUA_NOREF;        // (pointer to int64) -> boxed int64
        int uint64Box = LUA_NOREF;       // (pointer to uint64) -> boxed uint64
        int int64Store = LUA_NOREF;      // (value, pointer to int64) -> stores value, errors if not integral
        int instanceFactory = LUA_NOREF; // link -> __index, __newindex of instances
        int staticFactory = LUA_NOREF;   // link -> __index, __newindex of class tables
        int gettable = LUA_NOREF;        // (t, k) -> t[k], for protected ordinary indexing
        int settable = LUA_NOREF;        // (t, k, v) -> t[k] = v
        int dottedLookup = LUA_NOREF;    // DottedLookup (Namespaces.h)
        int deferredIndex = LUA_NOREF;   // __index of a class table whose members wait
        int deferredNewindex = LUA_NOREF; // __newindex of such a class table
        int deferredClasses = LUA_NOREF; // class table -> its ClassInfo (light userdata)
    } refs;

    // Makes binder data that lives as long as the state; returns the raw pointer for
    // upvalues. They are made side by side in blocks: start-up makes about a thousand.
    template <class B, class... A>
    B* Make(A&&... args) {
        static_assert(std::is_base_of_v<BindingBase, B>);
        m_Bindings.push_back({});
        try {
            B* b = new (m_Arena.allocate(sizeof(B), alignof(B))) B(std::forward<A>(args)...);
            m_Bindings.back() = {b, std::is_trivially_destructible_v<B> ? nullptr : &Destroy<B>};
            return b;
        } catch (...) {
            m_Bindings.pop_back();
            throw;
        }
    }

    // A reference released by a handle; freed by FreeReleased on the main thread.
    // Thread-safe.
    void QueueUnref(int ref);
    // Frees every queued reference. Main thread only; a no-op after disposal.
    void FreeReleased();
    size_t PendingReleases() const;

    // Disposal: `L` becomes null first (handles turn into none), then the Lua state is
    // closed (running __gc of every userdata), then the bindings are dropped.
    void Close();

private:
    void DropBindings();
    template <class B>
    static void Destroy(void* binding) {
        static_cast<B*>(binding)->~B();
    }

    struct Made {
        void* binding = nullptr;
        void (*destroy)(void*) = nullptr; // null: nothing to destroy
    };
    LargeBlockCache m_Blocks; // between the state and its allocator until Close
    std::pmr::monotonic_buffer_resource m_Arena{64 * 1024};
    std::vector<Made> m_Bindings; // made in m_Arena; destroyed by DropBindings
    mutable std::mutex m_PendingMutex;
    std::vector<int> m_Pending;
    std::atomic<bool> m_HasPending{false};
};

// Pushes the registry value behind `ref`.
inline void PushRef(lua_State* L, int ref) { lua_rawgeti(L, LUA_REGISTRYINDEX, ref); }

} // namespace velmor::platform::lua
