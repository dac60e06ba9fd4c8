#pragma once
// The glue: how each C++ type crosses between Lua and C++. Every conversion the binder,
// the handles and the host use goes through Convert<T>:
//
//   Is(L, idx)         may the Lua value at idx become a T? (kinds only: chooses overloads)
//   Get(L, idx, core)  the value as a T (after Is held; throws ArgumentError when it cannot)
//   Push(L, core, v)   pushes exactly one Lua value
//
// Kinds:
//   bool                     boolean
//   numbers                  number (integers: in range, fraction dropped); 64-bit integers
//                            also take LuaJIT's boxed int64 (see Int64.h)
//   enumerations             a value of that enumeration or a number (see Enum.h)
//   std::string, string_view string or number (Lua's own coercion); raw bytes kept
//   const char*              string, number or nil (nullptr)
//   std::vector<uint8_t>     byte array or string; pushed as a byte array (ByteArray.h)
//   std::vector<T>           a table whose sequence part holds T's; pushed as a sequence
//                            (an empty vector is an empty table, never nil)
//   std::map/unordered_map<std::string, V>   a table with string keys
//   std::optional<T>         nil or T; an empty optional pushes nil
//   Vec2, Vec3, Vec4, Color  a Vector2 .. Color value, a table with the named fields, or an
//                            array; pushed as a value of the scripts' type (ValueGlue.h)
//   LuaValue                 anything
//   LuaFunction / LuaTable   function / table, or nil (a handle that is none)
//   std::function<R(A...)>   function or nil: the Lua function wrapped as a native callback;
//                            it owns its reference, released when the last copy goes away;
//                            once the state is closed a call does nothing and returns R{}
//   T*, Ref<T>, shared_ptr<T>  an object of class T (or derived), or nil; a dead engine
//                            handle arrives as nullptr / none
//   other class types        objects of bound classes by value: copied (pushed as an owned
//                            copy)
#include <lua.hpp>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/lua/ByteArray.h"
#include "platform/lua/Enum.h"
#include "platform/lua/Errors.h"
#include "platform/lua/Int64.h"
#include "platform/lua/LuaReference.h"
#include "platform/lua/LuaResults.h"
#include "platform/lua/LuaValue.h"
#include "platform/lua/ObjectPush.h"
#include "platform/lua/StateCore.h"
#include "platform/lua/ValueGlue.h"

namespace velmor::platform::lua {

// --- objects (the primary template: class types with no conversion of their own) ------

template <class T, class = void>
struct Convert {
    static_assert(std::is_class_v<T>, "no Lua conversion for this type");
    static constexpr bool kObject = true;
    static bool Is(lua_State* L, int idx) {
        ObjectBox* box = ToObjectBox(L, idx);
        return box && box->CastTo(KeyOf<T>()) != nullptr;
    }
    static T Get(lua_State* L, int idx, StateCore&) {
        T* p = ToObject<T>(L, idx);
        if (!p) throw NullObjectError("the object has been destroyed");
        return *p;
    }
    static void Push(lua_State* L, StateCore& core, const T& v) {
        auto owned = std::make_shared<T>(v);
        PushObject(L, core, owned.get(), owned, Handover::Yes);
    }
    static void Push(lua_State* L, StateCore& core, T&& v) {
        auto owned = std::make_shared<T>(std::move(v));
        PushObject(L, core, owned.get(), owned, Handover::Yes);
    }
};

// Whether T travels as an object of a bound class (rather than as a value kind).
template <class T>
constexpr bool kIsObjectClass = requires { Convert<T>::kObject; };

template <class T>
struct Convert<T*, std::enable_if_t<std::is_class_v<T>>> {
    static bool Is(lua_State* L, int idx) { return IsObjectOrNil<T>(L, idx); }
    static T* Get(lua_State* L, int idx, StateCore&) { return ToObject<T>(L, idx); }
    static void Push(lua_State* L, StateCore& core, T* p) { PushObject(L, core, p); }
};

template <class T>
struct Convert<Ref<T>> {
    static bool Is(lua_State* L, int idx) { return IsObjectOrNil<T>(L, idx); }
    static Ref<T> Get(lua_State* L, int idx, StateCore&) { return Ref<T>(ToObject<T>(L, idx)); }
    static void Push(lua_State* L, StateCore& core, const Ref<T>& r) { PushObject(L, core, r.Get()); }
};

template <class T>
struct Convert<std::shared_ptr<T>> {
    static bool Is(lua_State* L, int idx) { return IsObjectOrNil<T>(L, idx); }
    static std::shared_ptr<T> Get(lua_State* L, int idx, StateCore&) {
        T* p = ToObject<T>(L, idx);
        if (!p) return nullptr;
        // Shares the userdata's ownership; a borrowed object gives a non-owning pointer.
        return std::shared_ptr<T>(ToObjectBox(L, idx)->owner, p); // ToObject made it cached
    }
    static void Push(lua_State* L, StateCore& core, const std::shared_ptr<T>& p) { PushObject(L, core, p.get(), p); }
};

template <class T>
struct Convert<std::unique_ptr<T>> {
    static void Push(lua_State* L, StateCore& core, std::unique_ptr<T>&& p) {
        std::shared_ptr<T> owned(std::move(p));
        PushObject(L, core, owned.get(), owned, Handover::Yes);
    }
};

// --- simple values ---------------------------------------------------------------------

template <>
struct Convert<bool> {
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TBOOLEAN; }
    static bool Get(lua_State* L, int idx, StateCore&) { return lua_toboolean(L, idx) != 0; }
    static void Push(lua_State* L, StateCore&, bool v) { lua_pushboolean(L, v); }
};

// An address handed to scripts as an opaque light userdata: they can keep it, compare it
// and give it back, never index it. The null address crosses as nil.
struct LightHandle {
    void* ptr = nullptr;
};
template <>
struct Convert<LightHandle> {
    static bool Is(lua_State* L, int idx) { return lua_islightuserdata(L, idx) || lua_isnil(L, idx); }
    static LightHandle Get(lua_State* L, int idx, StateCore&) { return {lua_touserdata(L, idx)}; }
    static void Push(lua_State* L, StateCore&, LightHandle h) {
        if (h.ptr)
            lua_pushlightuserdata(L, h.ptr);
        else
            lua_pushnil(L);
    }
};

template <class T>
struct Convert<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr bool kWide = std::is_integral_v<T> && sizeof(T) == 8;
    static bool Is(lua_State* L, int idx) {
        if constexpr (kWide) {
            return IsInteger64(L, idx);
        } else if constexpr (std::is_integral_v<T>) {
            if (lua_type(L, idx) != LUA_TNUMBER) return false;
            lua_Number d = lua_tonumber(L, idx);
            return d > static_cast<lua_Number>(std::numeric_limits<T>::min()) - 1 &&
                   d < static_cast<lua_Number>(std::numeric_limits<T>::max()) + 1;
        } else {
            return lua_type(L, idx) == LUA_TNUMBER;
        }
    }
    static T Get(lua_State* L, int idx, StateCore& core) {
        if constexpr (kWide) {
            if constexpr (std::is_signed_v<T>)
                return static_cast<T>(ToInt64(L, core, idx));
            else
                return static_cast<T>(ToUInt64(L, core, idx));
        } else {
            return static_cast<T>(lua_tonumber(L, idx));
        }
    }
    static void Push(lua_State* L, StateCore& core, T v) {
        if constexpr (kWide) {
            if constexpr (std::is_signed_v<T>)
                PushInt64(L, core, static_cast<int64_t>(v));
            else
                PushUInt64(L, core, static_cast<uint64_t>(v));
        } else {
            lua_pushnumber(L, static_cast<lua_Number>(v));
        }
    }
};

template <class E>
struct Convert<E, std::enable_if_t<std::is_enum_v<E>>> {
    static bool Is(lua_State* L, int idx) { return IsEnum(L, idx, KeyOf<E>()); }
    static E Get(lua_State* L, int idx, StateCore&) { return static_cast<E>(ToEnum(L, idx)); }
    static void Push(lua_State* L, StateCore& core, E v) { PushEnum(L, core, KeyOf<E>(), static_cast<int64_t>(v)); }
};

template <>
struct Convert<std::string> {
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING || lua_type(L, idx) == LUA_TNUMBER; }
    static std::string Get(lua_State* L, int idx, StateCore&) {
        size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        return std::string(s, n);
    }
    static void Push(lua_State* L, StateCore&, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct Convert<std::string_view> {
    static bool Is(lua_State* L, int idx) { return Convert<std::string>::Is(L, idx); }
    // Valid while the Lua value stays on the stack (the whole bound call).
    static std::string_view Get(lua_State* L, int idx, StateCore&) {
        size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        return std::string_view(s, n);
    }
    static void Push(lua_State* L, StateCore&, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct Convert<const char*> {
    static bool Is(lua_State* L, int idx) { return lua_isnil(L, idx) || Convert<std::string>::Is(L, idx); }
    static const char* Get(lua_State* L, int idx, StateCore&) { return lua_isnil(L, idx) ? nullptr : lua_tostring(L, idx); }
    static void Push(lua_State* L, StateCore&, const char* v) {
        if (v)
            lua_pushstring(L, v);
        else
            lua_pushnil(L);
    }
};

template <>
struct Convert<Vec2> : ConvertValue<Vec2> {};
template <>
struct Convert<Vec3> : ConvertValue<Vec3> {};
template <>
struct Convert<Vec4> : ConvertValue<Vec4> {};
template <>
struct Convert<Color> : ConvertValue<Color> {};

// Whether a parameter of type T may also be given as several numbers (vectors, colours).
template <class T>
constexpr bool kTakesNumbers = requires(lua_State* L) { Convert<T>::NumberCount(L, 1); };

// --- containers ------------------------------------------------------------------------

template <>
struct Convert<std::vector<uint8_t>> {
    static bool Is(lua_State* L, int idx) { return IsByteArray(L, idx) || lua_type(L, idx) == LUA_TSTRING; }
    static std::vector<uint8_t> Get(lua_State* L, int idx, StateCore&) {
        if (lua_type(L, idx) == LUA_TSTRING) {
            size_t n = 0;
            auto* s = reinterpret_cast<const uint8_t*>(lua_tolstring(L, idx, &n));
            return std::vector<uint8_t>(s, s + n);
        }
        auto bytes = ToByteArray(L, idx);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    static void Push(lua_State* L, StateCore& core, const std::vector<uint8_t>& v) { PushByteArray(L, core, v.data(), v.size()); }
};

// A call's results, returned from a bound function: the sequence an array would give.
template <>
struct Convert<LuaResults> {
    static void Push(lua_State* L, StateCore& core, const LuaResults& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        for (size_t i = 0; i < v.size(); ++i) {
            v[i].Push(L, core);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
    }
};

template <class T, class A>
struct Convert<std::vector<T, A>> {
    static bool Is(lua_State* L, int idx) {
        if (!lua_istable(L, idx)) return false;
        if (idx < 0) idx = lua_gettop(L) + idx + 1;
        size_t n = lua_objlen(L, idx);
        for (size_t i = 1; i <= n; ++i) {
            lua_rawgeti(L, idx, static_cast<int>(i));
            bool ok = Convert<T>::Is(L, -1);
            lua_pop(L, 1);
            if (!ok) return false;
        }
        return true;
    }
    static std::vector<T, A> Get(lua_State* L, int idx, StateCore& core) {
        if (idx < 0) idx = lua_gettop(L) + idx + 1;
        std::vector<T, A> out;
        size_t n = lua_objlen(L, idx);
        out.reserve(n);
        for (size_t i = 1; i <= n; ++i) {
            lua_rawgeti(L, idx, static_cast<int>(i));
            if (!Convert<T>::Is(L, -1)) {
                lua_pop(L, 1);
                throw ArgumentError("invalid array element " + std::to_string(i));
            }
            out.push_back(Convert<T>::Get(L, -1, core));
            lua_pop(L, 1);
        }
        return out;
    }
    static void Push(lua_State* L, StateCore& core, const std::vector<T, A>& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        int i = 1;
        for (const auto& item : v) {
            Convert<T>::Push(L, core, item);
            lua_rawseti(L, -2, i++);
        }
    }
};

template <class Map>
struct ConvertStringMap {
    using V = typename Map::mapped_type;
    static bool Is(lua_State* L, int idx) { return lua_istable(L, idx); }
    static Map Get(lua_State* L, int idx, StateCore& core) {
        if (idx < 0) idx = lua_gettop(L) + idx + 1;
        Map out;
        lua_pushnil(L);
        while (lua_next(L, idx)) {
            if (lua_type(L, -2) == LUA_TSTRING && Convert<V>::Is(L, -1)) {
                size_t n = 0;
                const char* k = lua_tolstring(L, -2, &n);
                out.emplace(std::string(k, n), Convert<V>::Get(L, -1, core));
            }
            lua_pop(L, 1);
        }
        return out;
    }
    static void Push(lua_State* L, StateCore& core, const Map& m) {
        lua_createtable(L, 0, static_cast<int>(m.size()));
        for (const auto& [k, v] : m) {
            lua_pushlstring(L, k.data(), k.size());
            Convert<V>::Push(L, core, v);
            lua_rawset(L, -3);
        }
    }
};
template <class V, class C, class A>
struct Convert<std::map<std::string, V, C, A>> : ConvertStringMap<std::map<std::string, V, C, A>> {};
template <class V, class H, class E, class A>
struct Convert<std::unordered_map<std::string, V, H, E, A>> : ConvertStringMap<std::unordered_map<std::string, V, H, E, A>> {};

template <class T>
struct Convert<std::optional<T>> {
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || Convert<T>::Is(L, idx); }
    static std::optional<T> Get(lua_State* L, int idx, StateCore& core) {
        if (lua_isnoneornil(L, idx)) return std::nullopt;
        return Convert<T>::Get(L, idx, core);
    }
    static void Push(lua_State* L, StateCore& core, const std::optional<T>& v) {
        if (v)
            Convert<T>::Push(L, core, *v);
        else
            lua_pushnil(L);
    }
};

// --- Lua values and handles ------------------------------------------------------------

template <>
struct Convert<LuaValue> {
    static bool Is(lua_State*, int) { return true; }
    static LuaValue Get(lua_State* L, int idx, StateCore& core) { return LuaValue::FromStack(L, core, idx); }
    static void Push(lua_State* L, StateCore& core, const LuaValue& v) { v.Push(L, core); }
};

template <class H, int Type>
struct ConvertHandle {
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || lua_type(L, idx) == Type; }
    static H Get(lua_State* L, int idx, StateCore& core) {
        if (lua_isnoneornil(L, idx)) return H();
        return H(core.shared_from_this(), L, idx);
    }
    static void Push(lua_State* L, StateCore& core, const H& h) {
        if (h.Core().get() == &core)
            h.PushValue(L);
        else
            lua_pushnil(L);
    }
};
template <>
struct Convert<LuaFunction> : ConvertHandle<LuaFunction, LUA_TFUNCTION> {};
template <>
struct Convert<LuaTable> : ConvertHandle<LuaTable, LUA_TTABLE> {};
template <>
struct Convert<LuaReference> : ConvertHandle<LuaReference, LUA_TNONE> {
    static bool Is(lua_State*, int) { return true; }
};

template <class R, class... A>
struct Convert<std::function<R(A...)>> {
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || lua_type(L, idx) == LUA_TFUNCTION; }
    static std::function<R(A...)> Get(lua_State* L, int idx, StateCore& core) {
        if (lua_isnoneornil(L, idx)) return {};
        LuaFunction fn(core.shared_from_this(), L, idx);
        return [fn](A... args) mutable -> R {
            if constexpr (std::is_void_v<R>) {
                if (fn.IsLive()) fn.Call(args...);
            } else {
                if (!fn.IsLive()) return R{};
                return fn.template Invoke<R>(args...);
            }
        };
    }
};

// Pushes a value of any convertible type.
template <class T>
void PushAny(lua_State* L, StateCore& core, T&& v) {
    Convert<std::decay_t<T>>::Push(L, core, std::forward<T>(v));
}
inline void PushAny(lua_State* L, StateCore&, std::nullptr_t) { lua_pushnil(L); }
inline void PushAny(lua_State* L, StateCore& core, const char* s) { Convert<const char*>::Push(L, core, s); }
template <size_t N>
void PushAny(lua_State* L, StateCore&, const char (&s)[N]) {
    lua_pushstring(L, s);
}

// --- the handles' templated calls ------------------------------------------------------

template <class T>
void LuaReference::Push(const T& value) {
    PushAny(FrameThread(), CoreRef(), value);
}

template <class T>
T LuaReference::ResultAs(int index) const {
    if (index < 0 || index >= ResultCount()) return T{};
    lua_State* L = FrameThread();
    int idx = FrameBase() + 2 + index;
    if (Convert<T>::Is(L, idx)) return Convert<T>::Get(L, idx, CoreRef());
    if (lua_isnil(L, idx)) return T{};
    throw ArgumentError("unexpected kind of result from a Lua function");
}

// Ends the protected calls opened above `depth` when it goes out of scope, so a conversion
// that throws cannot leave a call sequence open.
struct LuaReference::FrameGuard {
    LuaReference& ref;
    size_t depth;
    ~FrameGuard() { ref.EndPCallsAbove(depth); }
};

template <class... Args>
std::vector<LuaValue> LuaReference::Call(const Args&... args) {
    FrameGuard guard{*this, FrameDepth()};
    BeginPCall();
    (Push(args), ...);
    PCall();
    std::vector<LuaValue> results;
    int n = ResultCount();
    results.reserve(n);
    for (int i = 0; i < n; ++i) results.push_back(Result(i));
    return results;
}

template <class R, class... Args>
R LuaReference::Invoke(const Args&... args) {
    FrameGuard guard{*this, FrameDepth()};
    BeginPCall();
    (Push(args), ...);
    PCall();
    if constexpr (!std::is_void_v<R>) return ResultAs<R>(0);
}

} // namespace velmor::platform::lua
