/*
 * Implements handles on Lua values kept in the registry, and the protected calls made through
 * them. Copies of a handle share one Cell, which holds the registry number, the core and a stack
 * of open call frames. A call goes from BeginPCall through pushed arguments to PCall, its results
 * are read by stack position, and EndPCall cuts the stack back to where it began. LuaTable's
 * accessors do not use these frames: they restore the stack themselves, and run indexing that may
 * reach metamethods under lua_pcall.
 */
#include "platform/lua/LuaReference.h"

#include "platform/lua/Errors.h"
#include "platform/lua/LuaValue.h"
#include "platform/lua/StateCore.h"

namespace velmor::platform::lua {

struct LuaReference::Cell {
    std::shared_ptr<StateCore> core;
    std::atomic<int> ref{0};
    struct Frame {
        lua_State* L;
        int base; // stack top before BeginPCall; handler at base+1, callee at base+2
    };
    // Innermost call last. The frames belong to the cell, so a sequence begun on one copy of a
    // handle is visible to the others, and a function that is called again while running simply
    // adds a frame.
    std::vector<Frame> frames;

    ~Cell() {
        // Both this and Release swap the number for 0, so whichever comes first queues the slot
        // and the other sees 0. Without the swap one slot could be freed twice.
        int r = ref.exchange(0);
        if (r > 0) core->QueueUnref(r);
    }
};

namespace {
const std::shared_ptr<StateCore> kNoCore;

// The error object left by the message handler: {message, traceback}, or a bare value when
// the handler could not run (memory errors).
LuaException ExceptionFrom(lua_State* L, int idx) {
    // Made absolute because the pushes below would shift a relative index: with top 5, -1 becomes
    // 5 + (-1) + 1 = 5.
    if (idx < 0) idx = lua_gettop(L) + idx + 1;
    std::string message, traceback;
    auto text = [L](int i) {
        size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        // lua_tolstring gives null for anything but a string or number, and the type name then
        // serves as the message.
        return s ? std::string(s, n) : std::string(luaL_typename(L, i));
    };
    if (lua_istable(L, idx)) {
        lua_rawgeti(L, idx, 1);
        message = text(-1);
        lua_rawgeti(L, idx, 2);
        if (lua_isstring(L, -1)) traceback = text(-1);
        lua_pop(L, 2);
    } else {
        message = text(idx);
    }
    return LuaException(std::move(message), std::move(traceback));
}
} // namespace

LuaReference::LuaReference(const std::shared_ptr<StateCore>& core, lua_State* L, int idx) {
    // A nil value leaves m_Cell null, so such a handle never owns a registry slot.
    if (lua_isnoneornil(L, idx)) return;
    lua_pushvalue(L, idx);
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    m_Cell = std::make_shared<Cell>();
    m_Cell->core = core;
    m_Cell->ref = ref;
}

bool LuaReference::IsLive() const { return m_Cell && m_Cell->ref.load() > 0 && m_Cell->core->L; }

int LuaReference::Ref() const { return IsLive() ? m_Cell->ref.load() : 0; }

void LuaReference::Release() {
    if (!m_Cell) return;
    // Only the number is cleared; the cell stays, so a call in progress can still read its results
    // and end its frame after its handle is released.
    int r = m_Cell->ref.exchange(0);
    if (r > 0) m_Cell->core->QueueUnref(r);
}

void LuaReference::PushValue(lua_State* L) const {
    if (IsLive())
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_Cell->ref.load());
    else
        lua_pushnil(L);
}

const std::shared_ptr<StateCore>& LuaReference::Core() const { return m_Cell ? m_Cell->core : kNoCore; }

bool LuaReference::SameValue(const LuaReference& other) const {
    bool live = IsLive(), otherLive = other.IsLive();
    if (!live || !otherLive) return live == otherLive;
    // Copies of one handle need no stack work. Separate handles may hold different numbers, say 7
    // and 9, for the same table, so those are compared as Lua values. Handles of different cores
    // are unequal, as their values cannot share a stack.
    if (m_Cell == other.m_Cell) return true;
    if (m_Cell->core != other.m_Cell->core) return false;
    lua_State* L = m_Cell->core->Thread();
    PushValue(L);
    other.PushValue(L);
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

lua_State* LuaReference::Thread() const {
    if (!IsLive()) throw ReleasedReferenceError("call through a released Lua reference");
    return m_Cell->core->Thread();
}

int LuaReference::FrameBase() const {
    if (!m_Cell || m_Cell->frames.empty()) throw std::logic_error("no protected call in progress");
    return m_Cell->frames.back().base;
}

lua_State* LuaReference::FrameThread() const {
    FrameBase();
    return m_Cell->frames.back().L;
}

StateCore& LuaReference::CoreRef() const { return *m_Cell->core; }

void LuaReference::BeginPCall() {
    lua_State* L = Thread();
    // Checked before the frame is recorded, so a throw here leaves no open sequence behind.
    if (!lua_checkstack(L, 8)) throw LuaException("stack overflow", "");
    m_Cell->frames.push_back({L, lua_gettop(L)});
    PushRef(L, m_Cell->core->refs.traceback);
    PushValue(L);
}

void LuaReference::PCall() {
    int base = FrameBase();
    lua_State* L = m_Cell->frames.back().L;
    // With base 4, the handler is at 5, the callee at 6 and two arguments at 7 and 8, so nargs is
    // 8 - 4 - 2 = 2.
    int nargs = lua_gettop(L) - base - 2;
    if (lua_pcall(L, nargs, LUA_MULTRET, base + 1) != 0) {
        // The error object is on the stack, so it is copied into the exception before the stack is
        // cut. The frame is then popped, and a later EndPCall by the caller would end an enclosing
        // sequence if there is one.
        LuaException error = ExceptionFrom(L, -1);
        lua_settop(L, base);
        m_Cell->frames.pop_back();
        throw error;
    }
}

int LuaReference::ResultCount() const {
    int base = FrameBase();
    // After PCall the results take the callee's place above the handler: with base 4 and results
    // at 6, 7 and 8, the count is 8 - 4 - 1 = 3, and Result(0) reads slot 6.
    return lua_gettop(m_Cell->frames.back().L) - base - 1;
}

LuaValue LuaReference::Result(int index) const {
    if (index < 0 || index >= ResultCount()) return {};
    return LuaValue::FromStack(m_Cell->frames.back().L, *m_Cell->core, FrameBase() + 2 + index);
}

void LuaReference::EndPCall() {
    if (!m_Cell || m_Cell->frames.empty()) return;
    lua_settop(m_Cell->frames.back().L, m_Cell->frames.back().base);
    m_Cell->frames.pop_back();
}

size_t LuaReference::FrameDepth() const { return m_Cell ? m_Cell->frames.size() : 0; }

void LuaReference::EndPCallsAbove(size_t depth) {
    while (m_Cell && m_Cell->frames.size() > depth) EndPCall();
}

std::vector<LuaValue> LuaReference::CallWith(const std::vector<LuaValue>& args) {
    // Remembered so that only the frame opened here is ended, leaving outer sequences on the same
    // cell open.
    size_t depth = FrameDepth();
    BeginPCall();
    lua_State* L = m_Cell->frames.back().L;
    if (!lua_checkstack(L, static_cast<int>(args.size()) + 2)) {
        EndPCallsAbove(depth);
        throw LuaException("stack overflow", "");
    }
    for (const LuaValue& a : args) a.Push(L, *m_Cell->core);
    PCall();
    std::vector<LuaValue> results;
    int n = ResultCount();
    results.reserve(n);
    for (int i = 0; i < n; ++i) results.push_back(Result(i));
    EndPCallsAbove(depth);
    return results;
}

// --- LuaTable --------------------------------------------------------------------------

template <class PushKey>
LuaValue LuaTable::IndexWith(PushKey&& pushKey) const {
    if (!IsLive()) return {};
    lua_State* L = m_Cell->core->Thread();
    int top = lua_gettop(L);
    // The handler sits at top + 1, with the helper, the table and the key above it. The protected
    // call is needed because an __index metamethod may raise an error, which must not escape
    // unprotected.
    PushRef(L, m_Cell->core->refs.traceback);
    PushRef(L, m_Cell->core->refs.gettable);
    PushValue(L);
    pushKey(L);
    if (lua_pcall(L, 2, 1, top + 1) != 0) {
        LuaException error = ExceptionFrom(L, -1);
        lua_settop(L, top);
        throw error;
    }
    // Read while the value is still on the stack; the next line removes it together with the
    // handler.
    LuaValue v = LuaValue::FromStack(L, *m_Cell->core, -1);
    lua_settop(L, top);
    return v;
}

template <class PushKey>
void LuaTable::AssignWith(PushKey&& pushKey, const LuaValue& value) {
    // Unlike reading, which gives nil, writing through a handle that is not live throws here.
    lua_State* L = Thread();
    int top = lua_gettop(L);
    PushRef(L, m_Cell->core->refs.traceback);
    PushRef(L, m_Cell->core->refs.settable);
    PushValue(L);
    pushKey(L);
    value.Push(L, *m_Cell->core);
    if (lua_pcall(L, 3, 0, top + 1) != 0) {
        LuaException error = ExceptionFrom(L, -1);
        lua_settop(L, top);
        throw error;
    }
    lua_settop(L, top);
}

LuaValue LuaTable::Get(std::string_view key) const {
    return IndexWith([key](lua_State* L) { lua_pushlstring(L, key.data(), key.size()); });
}

LuaValue LuaTable::Get(int index) const {
    return IndexWith([index](lua_State* L) { lua_pushinteger(L, index); });
}

void LuaTable::Set(std::string_view key, const LuaValue& value) {
    AssignWith([key](lua_State* L) { lua_pushlstring(L, key.data(), key.size()); }, value);
}

void LuaTable::Set(int index, const LuaValue& value) {
    AssignWith([index](lua_State* L) { lua_pushinteger(L, index); }, value);
}

LuaValue LuaTable::RawGet(std::string_view key) const {
    if (!IsLive()) return {};
    lua_State* L = m_Cell->core->Thread();
    PushValue(L);
    lua_pushlstring(L, key.data(), key.size());
    // The value replaces the key, leaving table and value, which is why two slots are popped
    // below.
    lua_rawget(L, -2);
    LuaValue v = LuaValue::FromStack(L, *m_Cell->core, -1);
    lua_pop(L, 2);
    return v;
}

LuaValue LuaTable::RawGet(int index) const {
    if (!IsLive()) return {};
    lua_State* L = m_Cell->core->Thread();
    PushValue(L);
    lua_rawgeti(L, -1, index);
    LuaValue v = LuaValue::FromStack(L, *m_Cell->core, -1);
    lua_pop(L, 2);
    return v;
}

void LuaTable::RawSet(std::string_view key, const LuaValue& value) {
    lua_State* L = Thread();
    PushValue(L);
    lua_pushlstring(L, key.data(), key.size());
    value.Push(L, *m_Cell->core);
    // Takes the key and value off the stack, so only the table remains to pop.
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void LuaTable::RawSet(int index, const LuaValue& value) {
    lua_State* L = Thread();
    PushValue(L);
    value.Push(L, *m_Cell->core);
    lua_rawseti(L, -2, index);
    lua_pop(L, 1);
}

LuaFunction LuaTable::GetFunction(std::string_view key) const {
    LuaValue v = Get(key);
    return v.GetKind() == LuaValue::Kind::Function ? v.AsFunction() : LuaFunction();
}

LuaTable LuaTable::GetTable(std::string_view key) const {
    LuaValue v = Get(key);
    return v.GetKind() == LuaValue::Kind::Table ? v.AsTable() : LuaTable();
}

size_t LuaTable::Length() const {
    if (!IsLive()) return 0;
    lua_State* L = m_Cell->core->Thread();
    PushValue(L);
    // lua_objlen does not run an __len metamethod, so no protected call is needed.
    size_t n = lua_objlen(L, -1);
    lua_pop(L, 1);
    return n;
}

} // namespace velmor::platform::lua
