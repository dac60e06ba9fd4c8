#pragma once
// LuaValue: one Lua value held in C++, as passed to and returned from calls into Lua.
//
//   nil, boolean, number (double), integer (int64, for 64-bit values; pushed as a number
//   when exact, boxed beyond 2^53), string (raw bytes), table / function / other reference
//   (live handles), byte array (a copy of the bytes), array (pushed as a Lua sequence) and
//   object (a C++ object: engine handle, owned or borrowed plain object).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/lua/ClassInfo.h"
#include "platform/lua/LuaReference.h"

namespace velmor::platform::lua {

class StateCore;

// A C++ object inside a LuaValue. Read from Lua it keeps the Lua class it had there; made
// in C++ it remembers how to push itself.
struct ObjectValue {
    void* ptr = nullptr;      // instance of `info`'s class, or of the C++-side static type
    void* identity = nullptr; // the complete object's address
    std::shared_ptr<ObjectToken> token;
    std::shared_ptr<void> owner;
    ClassInfo* info = nullptr;           // read from Lua: valid while `core` lives
    std::shared_ptr<StateCore> core;
    TypeKey key = nullptr;               // made in C++: the static type
    void (*push)(lua_State*, StateCore&, const ObjectValue&) = nullptr;

    bool IsAlive() const { return token ? token->object != nullptr : ptr != nullptr; }
    void* CastTo(TypeKey target) const {
        if (!IsAlive()) return nullptr;
        if (info) return info->CastTo(ptr, target);
        return key == target ? ptr : nullptr;
    }
};

class LuaValue {
public:
    enum class Kind { Nil, Boolean, Number, Integer, String, Table, Function, Reference, Bytes, Array, Object };
    using Array = std::vector<LuaValue>;

    LuaValue() noexcept {} // user-provided: a value-initialised array is not zeroed first
    LuaValue(std::nullptr_t) {}
    LuaValue(bool b) : m_Value(b) {}
    LuaValue(double d) : m_Value(d) {}
    LuaValue(float f) : m_Value(static_cast<double>(f)) {}
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
    LuaValue(I i) : m_Value(static_cast<int64_t>(i)) {}
    LuaValue(const char* s) : m_Value(std::string(s ? s : "")) {}
    LuaValue(std::string s) : m_Value(std::move(s)) {}
    LuaValue(std::string_view s) : m_Value(std::string(s)) {}
    LuaValue(LuaTable t) : m_Value(std::move(t)) {}
    LuaValue(LuaFunction f) : m_Value(std::move(f)) {}
    LuaValue(LuaReference r) : m_Value(std::move(r)) {}
    LuaValue(std::vector<uint8_t> bytes) : m_Value(std::move(bytes)) {}
    LuaValue(ObjectValue o) : m_Value(std::move(o)) {}
    static LuaValue FromArray(Array items) { return LuaValue(std::make_shared<Array>(std::move(items))); }

    // Objects: Ref<T> and T* of engine classes are handles; shared_ptr<T> shares ownership;
    // T* of a plain class is borrowed (it must outlive the script's use of it).
    template <class T>
    static LuaValue Object(T* object, std::shared_ptr<void> owner = {});
    template <class T>
    static LuaValue Object(const Ref<T>& ref) { return Object(ref.Get()); }
    template <class T>
    static LuaValue Object(const std::shared_ptr<T>& object) { return Object(object.get(), object); }
    // An object C++ gives up with this value: no other C++ reference to it remains once the
    // value is gone, so its userdata can skip the identity cache (ObjectBox.h).
    template <class T>
    static LuaValue HandOver(std::shared_ptr<T> object);

    Kind GetKind() const { return static_cast<Kind>(m_Value.index()); }
    bool IsNil() const { return GetKind() == Kind::Nil; }
    // Lua truth: everything but nil and false.
    bool IsTruthy() const;

    bool AsBool() const; // false unless a true boolean
    double AsNumber() const { // numbers and integers; 0 otherwise
        if (const double* d = std::get_if<double>(&m_Value)) return *d;
        return IntegerAsNumber();
    }
    int64_t AsInteger() const;
    const std::string& AsString() const; // empty unless a string
    LuaTable AsTable() const;           // none unless a table
    LuaFunction AsFunction() const;     // none unless a function
    const std::vector<uint8_t>& AsBytes() const;
    const Array& AsArray() const;
    const ObjectValue* AsObjectValue() const;
    // The object as a T (nullptr when it is not one, or dead).
    template <class T>
    T* As() const {
        const ObjectValue* o = AsObjectValue();
        return o ? static_cast<T*>(o->CastTo(KeyOf<T>())) : nullptr;
    }

    // Text for logs and messages (like Lua's tostring for simple values).
    std::string ToDisplayString() const;

    // Glue use: push onto / read from a Lua stack. Numbers, the common case of calls from
    // the host, are pushed inline.
    void Push(lua_State* L, StateCore& core) const {
        if (const double* d = std::get_if<double>(&m_Value))
            lua_pushnumber(L, *d);
        else
            PushOther(L, core);
    }
    static LuaValue FromStack(lua_State* L, StateCore& core, int idx);
    // Makes this value the Lua value at `idx`, reusing what it holds: a number over a
    // number is a plain store. The way to read results into an array that is reused.
    void AssignFromStack(lua_State* L, StateCore& core, int idx) {
        if (lua_type(L, idx) == LUA_TNUMBER) {
            if (double* d = std::get_if<double>(&m_Value))
                *d = lua_tonumber(L, idx);
            else
                m_Value = static_cast<double>(lua_tonumber(L, idx));
        } else {
            *this = FromStack(L, core, idx);
        }
    }

    friend bool operator==(const LuaValue& a, const LuaValue& b);

private:
    explicit LuaValue(std::shared_ptr<Array> a) : m_Value(std::move(a)) {}
    void PushOther(lua_State* L, StateCore& core) const;
    double IntegerAsNumber() const;
    // Order matches Kind.
    std::variant<std::monostate, bool, double, int64_t, std::string, LuaTable, LuaFunction, LuaReference,
                 std::vector<uint8_t>, std::shared_ptr<Array>, ObjectValue>
        m_Value;
};

// Trailing arguments of a variadic bound function: the parameter takes every Lua argument
// from its position on.
struct VarArgs : std::vector<LuaValue> {
    using std::vector<LuaValue>::vector;
};

} // namespace velmor::platform::lua

#include "platform/lua/ObjectPush.h"

namespace velmor::platform::lua {

template <class T>
LuaValue LuaValue::Object(T* object, std::shared_ptr<void> owner) {
    using U = std::remove_cv_t<T>;
    if (!object) return {};
    ObjectValue o;
    o.ptr = const_cast<U*>(object);
    o.identity = o.ptr;
    if constexpr (std::is_polymorphic_v<U>) o.identity = dynamic_cast<void*>(const_cast<U*>(object));
    if constexpr (std::is_base_of_v<velmor::platform::Object, U>) o.token = object->Token();
    o.owner = std::move(owner);
    o.key = KeyOf<U>();
    o.push = [](lua_State* L, StateCore& core, const ObjectValue& v) {
        PushObject(L, core, static_cast<U*>(v.ptr), v.owner);
    };
    return LuaValue(std::move(o));
}

template <class T>
LuaValue LuaValue::HandOver(std::shared_ptr<T> object) {
    using U = std::remove_cv_t<T>;
    static_assert(!std::is_base_of_v<velmor::platform::Object, U>, "engine objects stay with the scene");
    if (!object) return {};
    T* raw = object.get();
    LuaValue v = Object(raw, std::move(object));
    std::get_if<ObjectValue>(&v.m_Value)->push = [](lua_State* L, StateCore& core, const ObjectValue& o) {
        PushObject(L, core, static_cast<U*>(o.ptr), o.owner, Handover::Yes);
    };
    return v;
}

} // namespace velmor::platform::lua
