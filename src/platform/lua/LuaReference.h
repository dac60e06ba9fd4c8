#pragma once
// Handles on Lua values held by C++: LuaFunction, LuaTable and the generic LuaReference.
//
// A handle holds one registry reference, shared by all its copies. It is live while that
// reference number is at least 1 and the state is open; Release (or the last copy going
// away) gives the reference back, and from then on every copy is none: it compares equal to
// nullptr and its Ref() is 0. The registry slot itself is freed on the main thread by the
// next StateCore::FreeReleased (the looper runs it each frame), so handles may be released
// from any thread.
//
// Calls into Lua are protected: a Lua error comes back as a LuaException carrying the
// message and traceback, with the Lua stack restored. Calls need a live handle (test it
// first); calling a released one throws ReleasedReferenceError. Main thread only.
#include <lua.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor::platform::lua {

class StateCore;
class LuaValue;
class LuaFunction;
class LuaTable;

class ReleasedReferenceError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class LuaReference {
public:
    LuaReference() = default;
    LuaReference(std::nullptr_t) {}
    // A new reference to the value at `idx` of `L` (any thread of `core`'s state). A nil
    // value gives a handle that is none.
    LuaReference(const std::shared_ptr<StateCore>& core, lua_State* L, int idx);

    bool IsLive() const;
    // The reference number: at least 1 while live, 0 when none or released.
    int Ref() const;
    // Gives the reference back; every copy becomes none. Safe to repeat, from any thread.
    void Release();
    explicit operator bool() const { return IsLive(); }

    // Pushes the value (nil when not live) on `L`.
    void PushValue(lua_State* L) const;
    const std::shared_ptr<StateCore>& Core() const;

    friend bool operator==(const LuaReference& a, std::nullptr_t) { return !a.IsLive(); }
    // Both none, or both referring to the same Lua value (raw equality).
    friend bool operator==(const LuaReference& a, const LuaReference& b) { return a.SameValue(b); }

    // --- the protected call sequence -----------------------------------------------------
    //   f.BeginPCall(); f.Push(1); f.Push("x"); f.PCall(); auto r = f.Result(0); f.EndPCall();
    // BeginPCall places the message handler and the value to call; Push adds arguments;
    // PCall calls (a Lua error throws LuaException, with the sequence already ended);
    // results are readable until EndPCall, which restores the stack. Sequences nest.
    void BeginPCall();
    template <class T>
    void Push(const T& value);
    void PCall();
    int ResultCount() const;
    LuaValue Result(int index) const; // 0-based; nil past the end
    template <class T>
    T ResultAs(int index) const;
    void EndPCall();

    // One-shot calls built on the sequence. Call converts each argument with the glue
    // (LuaValue, numbers, strings, objects, handles...) and returns every result.
    template <class... Args>
    std::vector<LuaValue> Call(const Args&... args);
    std::vector<LuaValue> CallWith(const std::vector<LuaValue>& args);
    // The first result converted to R (a default R when there is none).
    template <class R, class... Args>
    R Invoke(const Args&... args);

protected:
    struct Cell;
    struct FrameGuard;
    size_t FrameDepth() const;
    void EndPCallsAbove(size_t depth);
    lua_State* Thread() const; // throws ReleasedReferenceError when not live
    bool SameValue(const LuaReference& other) const;
    int FrameBase() const;          // throws when no call sequence is open
    lua_State* FrameThread() const; // the thread of the innermost open call sequence
    StateCore& CoreRef() const;

    std::shared_ptr<Cell> m_Cell;
};

class LuaFunction : public LuaReference {
public:
    using LuaReference::LuaReference;
    LuaFunction(LuaReference r) : LuaReference(std::move(r)) {}
};

class LuaTable : public LuaReference {
public:
    using LuaReference::LuaReference;
    LuaTable(LuaReference r) : LuaReference(std::move(r)) {}

    // Ordinary indexing, __index/__newindex included (a Lua error there throws
    // LuaException). Get gives nil when the table is not live; Set needs it live.
    LuaValue Get(std::string_view key) const;
    LuaValue Get(int index) const;
    void Set(std::string_view key, const LuaValue& value);
    void Set(int index, const LuaValue& value);
    // Raw access, no metamethods.
    LuaValue RawGet(std::string_view key) const;
    LuaValue RawGet(int index) const;
    void RawSet(std::string_view key, const LuaValue& value);
    void RawSet(int index, const LuaValue& value);
    // The field (ordinary indexing) as a function, or none when it is missing or not a
    // function.
    LuaFunction GetFunction(std::string_view key) const;
    LuaTable GetTable(std::string_view key) const;
    // The length operator's result for the sequence part.
    size_t Length() const;

private:
    // Pushes table and key, then calls the protected indexing helper.
    template <class PushKey>
    LuaValue IndexWith(PushKey&& pushKey) const;
    template <class PushKey>
    void AssignWith(PushKey&& pushKey, const LuaValue& value);
};

} // namespace velmor::platform::lua
