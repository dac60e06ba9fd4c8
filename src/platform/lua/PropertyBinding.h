#pragma once
// Properties: how a getter/setter pair becomes the Lua C functions the class tables call.
//
// An accessor is one of:
//   M C::*           a data member          (instance; readable, writable unless ReadOnly)
//   M*               a static variable      (static;   readable, writable unless ReadOnly)
//   R (C::*)() const a member function getter, void (C::*)(V) a setter (instance)
//   a callable taking (T&) / (T&, V)        (instance getter / setter)
//   a callable taking () / (V)              (static getter / setter)
// Reading or writing an instance property through a dead engine handle raises
// "attempt to index <name> on a nil value".
#include <lua.hpp>

#include <string>
#include <type_traits>

#include "platform/lua/Binder.h"

namespace velmor::platform::lua::detail {

template <class T, class A, class = void>
struct Accessor;

// Data member.
template <class T, class M, class C>
struct Accessor<T, M C::*, std::enable_if_t<!std::is_function_v<M>>> {
    static constexpr bool kInstance = true;
    using Value = std::remove_cv_t<M>;
    static const M& Read(M C::*m, T* self) { return self->*m; }
    static void Write(M C::*m, T* self, Value&& v) {
        if constexpr (std::is_const_v<M>)
            throw ArgumentError("the field is constant");
        else
            self->*m = std::move(v);
    }
};

// Static variable.
template <class T, class M>
struct Accessor<T, M*, std::enable_if_t<!std::is_function_v<M>>> {
    static constexpr bool kInstance = false;
    using Value = std::remove_cv_t<M>;
    static const M& Read(M* p, T*) { return *p; }
    static void Write(M* p, T*, Value&& v) {
        if constexpr (std::is_const_v<M>)
            throw ArgumentError("the variable is constant");
        else
            *p = std::move(v);
    }
};

// Functions and callables: getters take (self) or nothing, setters (self, v) or (v).
template <class T, class F>
struct Accessor<T, F,
                std::enable_if_t<std::is_member_function_pointer_v<F> || std::is_function_v<std::remove_pointer_t<F>> ||
                                 requires { &F::operator(); }>> {
    using Tr = CallableTraits<F>;
    static constexpr bool kInstance = IsInstanceCallable<F, T>();
    static constexpr size_t kOwnArgs = Tr::Args::size - (kInstance && !Tr::kMember ? 1 : 0);
    // The setter's value type (for getters: their decayed result).
    using Value = std::conditional_t<kOwnArgs == 0, std::decay_t<typename Tr::Ret>,
                                     std::decay_t<typename LastOr<typename Tr::Args, void>::type>>;
    static decltype(auto) Read(const F& f, T* self) {
        if constexpr (Tr::kMember)
            return (self->*f)();
        else if constexpr (kInstance)
            return f(*self);
        else
            return f();
    }
    static void Write(const F& f, T* self, Value&& v) {
        if constexpr (Tr::kMember)
            (self->*f)(std::move(v));
        else if constexpr (kInstance)
            f(*self, std::move(v));
        else
            f(std::move(v));
    }
};

template <class T, class Acc, bool kInstance>
T* PropertySelf(lua_State* L, const MemberPlace& place, const char* what) {
    if constexpr (!kInstance) {
        return nullptr;
    } else {
        ObjectBox* box = UseObjectBox(L, 1);
        void* p = box ? box->CastTo(KeyOf<T>()) : nullptr;
        if (!p) throw ArgumentError(place.ArgumentText(what));
        if (!box->IsAlive()) throw NullObjectError(place.NilText());
        return static_cast<T*>(p);
    }
}

template <class T, class G>
struct GetterBinding : MemberBinding {
    using Acc = Accessor<T, G>;
    explicit GetterBinding(G g) : getter(std::move(g)) {}
    G getter;

    static int Call(lua_State* L, void* data) {
        auto& b = *static_cast<GetterBinding*>(data);
        T* self = PropertySelf<T, Acc, Acc::kInstance>(L, b.place, "invalid arguments to method: ");
        return PushResult<decltype(Acc::Read(b.getter, self))>(L, *b.core, Acc::Read(b.getter, self));
    }
};

template <class T, class S>
struct SetterBinding : MemberBinding { // its place: "invalid value for property: ...", also for a value of the wrong kind
    using Acc = Accessor<T, S>;
    using Value = typename Acc::Value;
    explicit SetterBinding(S s) : setter(std::move(s)) {}
    S setter;

    static int Call(lua_State* L, void* data) {
        auto& b = *static_cast<SetterBinding*>(data);
        constexpr const char* what = "invalid value for property: ";
        T* self = PropertySelf<T, Acc, Acc::kInstance>(L, b.place, what);
        int idx = Acc::kInstance ? 2 : 1;
        if (!Param<Value>::Is(L, idx)) throw ArgumentError(b.place.ArgumentText(what));
        Value v = Convert<Value>::Get(L, idx, *b.core);
        Acc::Write(b.setter, self, std::move(v));
        return 0;
    }
};

} // namespace velmor::platform::lua::detail
