#pragma once
// The template machinery behind Registry: how a C++ callable becomes a Lua C function that
// checks its arguments, converts them, calls, and pushes the results.
//
// Call forms. A bound function is one callable or a list of them (Overloads); at call time
// the first form whose argument count and kinds match is used, and when none does the
// call fails with "invalid arguments to method: <class path>.<member>". A form's Lua
// arguments are its parameters except:
//   - the instance (for instance forms: argument 1, the colon call's self);
//   - out parameters (non-const lvalue references to value kinds, e.g. bool&): not taken
//     from Lua, returned after the function's own result, in order;
//   - a trailing VarArgs: takes every remaining Lua argument.
// Defaults(...) gives values for the last parameters; those may be left out (or passed as
// nil). Trailing std::optional parameters may be left out too (they arrive empty). Results: void -> none, std::tuple -> one value per element, anything else -> one.
#include <lua.hpp>

#include <array>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/lua/CallGuard.h"
#include "platform/lua/Glue.h"
#include "platform/lua/ObjectBox.h"
#include "platform/lua/StateCore.h"

namespace velmor::platform::lua {

// --- declarations used in registration ------------------------------------------------

template <class... D>
struct DefaultValues {
    std::tuple<D...> values;
};
// Values for the trailing parameters, in parameter order.
template <class... D>
DefaultValues<std::decay_t<D>...> Defaults(D&&... values) {
    return {std::tuple<std::decay_t<D>...>(std::forward<D>(values)...)};
}

template <class F, class D = DefaultValues<>>
struct OverloadForm {
    F fn;
    D defaults;
};
// One call form with defaults, for use inside Overloads.
template <class F, class... D>
OverloadForm<F, DefaultValues<D...>> Overload(F fn, DefaultValues<D...> defaults) {
    return {fn, std::move(defaults)};
}

template <class... Forms>
struct OverloadSet {
    std::tuple<Forms...> forms;
};
// Several call forms, tried in order.
template <class... F>
auto Overloads(F... forms);

// Marks a property without a setter.
struct ReadOnlyTag {};
inline constexpr ReadOnlyTag ReadOnly{};

namespace detail {

template <class... T>
struct TypeList {
    static constexpr size_t size = sizeof...(T);
};
template <size_t I, class List>
struct At;
template <size_t I, class H, class... T>
struct At<I, TypeList<H, T...>> : At<I - 1, TypeList<T...>> {};
template <class H, class... T>
struct At<0, TypeList<H, T...>> {
    using type = H;
};
template <class List>
struct Tail {
    using type = TypeList<>;
};
template <class H, class... T>
struct Tail<TypeList<H, T...>> {
    using type = TypeList<T...>;
};

// The last type of a list, or Fallback for an empty one.
template <class List, class Fallback>
struct LastOr {
    using type = Fallback;
};
template <class H, class... T, class Fallback>
struct LastOr<TypeList<H, T...>, Fallback> {
    using type = typename At<sizeof...(T), TypeList<H, T...>>::type;
};

// --- callables -------------------------------------------------------------------------

template <class F>
struct FnTraits : FnTraits<decltype(&F::operator())> {
    static constexpr bool kMember = false; // a lambda or function object
};
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
    using Ret = R;
    using Args = TypeList<A...>;
    using Class = void;
    static constexpr bool kMember = false;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
#define VELMOR_LUA_MEMBER_TRAITS(QUAL)                             \
    template <class R, class C, class... A>                        \
    struct FnTraits<R (C::*)(A...) QUAL> {                         \
        using Ret = R;                                             \
        using Args = TypeList<A...>;                               \
        using Class = C;                                           \
        static constexpr bool kMember = true;                      \
    };
VELMOR_LUA_MEMBER_TRAITS()
VELMOR_LUA_MEMBER_TRAITS(const)
VELMOR_LUA_MEMBER_TRAITS(noexcept)
VELMOR_LUA_MEMBER_TRAITS(const noexcept)
#undef VELMOR_LUA_MEMBER_TRAITS

template <class F>
using Decayed = std::decay_t<F>;

// The call operator of a lambda is a member of the closure type; call it as a free callable.
template <class F>
struct CallableTraits {
    using T = FnTraits<Decayed<F>>;
    using Ret = typename T::Ret;
    using Args = typename T::Args;
    static constexpr bool kMember = std::is_member_function_pointer_v<Decayed<F>>;
};

// Whether parameter type P can be the instance of class T (T&, const T&, T*, const T*, or
// the same for a base class of T).
template <class P, class T>
constexpr bool IsSelfParam() {
    using R = std::remove_reference_t<P>;
    if constexpr (std::is_pointer_v<R>) {
        using C = std::remove_cv_t<std::remove_pointer_t<R>>;
        return std::is_class_v<C> && std::is_base_of_v<C, T>;
    } else if constexpr (std::is_lvalue_reference_v<P>) {
        using C = std::remove_cv_t<R>;
        return std::is_class_v<C> && std::is_base_of_v<C, T>;
    } else {
        return false;
    }
}

template <class F, class T>
constexpr bool IsInstanceCallable() {
    using Tr = CallableTraits<F>;
    if constexpr (Tr::kMember) {
        return true;
    } else if constexpr (Tr::Args::size == 0) {
        return false;
    } else {
        return IsSelfParam<typename At<0, typename Tr::Args>::type, T>();
    }
}

// --- parameters ------------------------------------------------------------------------

enum class ParamKind { Value, ObjectRef, Out, Rest };

template <class P>
constexpr ParamKind KindOf() {
    using D = std::decay_t<P>;
    if constexpr (std::is_same_v<D, VarArgs>) {
        return ParamKind::Rest;
    } else if constexpr (std::is_lvalue_reference_v<P> && kIsObjectClass<D>) {
        return ParamKind::ObjectRef;
    } else if constexpr (std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>) {
        return ParamKind::Out;
    } else {
        return ParamKind::Value;
    }
}

template <class P, ParamKind K = KindOf<P>()>
struct Param;
template <class P>
struct Param<P, ParamKind::Value> {
    using Holder = std::decay_t<P>;
    // A vector or colour given as its numbers takes that many arguments (ValueGlue.h).
    static constexpr bool kNumbers = kTakesNumbers<Holder>;
    static bool Is(lua_State* L, int idx) { return Convert<Holder>::Is(L, idx); }
    static Holder Get(lua_State* L, int idx, StateCore& core) { return Convert<Holder>::Get(L, idx, core); }
    // How many Lua arguments from idx the parameter takes: its numbers, checked here, or one
    // value.
    static int Width(lua_State* L, int idx) {
        if constexpr (kNumbers)
            if (int n = Convert<Holder>::NumberCount(L, idx)) return n;
        return 1;
    }
    // The same for a parameter whose Width is known.
    static bool IsAt(lua_State* L, int idx, int width) { return width > 1 || Is(L, idx); }
    static Holder GetAt(lua_State* L, int idx, int width, StateCore& core) {
        if constexpr (kNumbers)
            if (width > 1) return Convert<Holder>::FromNumbers(L, idx, width);
        return Get(L, idx, core);
    }
    static decltype(auto) Pass(Holder& h) {
        if constexpr (std::is_lvalue_reference_v<P>)
            return static_cast<const Holder&>(h);
        else
            return std::move(h);
    }
};
template <class P>
struct Param<P, ParamKind::ObjectRef> {
    using C = std::remove_reference_t<P>;
    using Holder = C*;
    static bool Is(lua_State* L, int idx) {
        ObjectBox* box = ToObjectBox(L, idx);
        return box && box->CastTo(KeyOf<C>()) != nullptr;
    }
    static Holder Get(lua_State* L, int idx, StateCore&) {
        C* p = ToObject<std::remove_cv_t<C>>(L, idx);
        if (!p) throw NullObjectError("the object has been destroyed");
        return p;
    }
    static C& Pass(Holder h) { return *h; }
};
template <class P>
struct Param<P, ParamKind::Out> {
    using Holder = std::decay_t<P>;
    static Holder& Pass(Holder& h) { return h; }
};
template <class P>
struct Param<P, ParamKind::Rest> {
    using Holder = VarArgs;
    static const VarArgs& Pass(Holder& h) { return h; }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class P>
constexpr bool NumbersParam() {
    if constexpr (KindOf<P>() == ParamKind::Value)
        return Param<P>::kNumbers;
    else
        return false;
}

template <class List>
struct Signature;
template <class... P>
struct Signature<TypeList<P...>> {
    static constexpr size_t kCount = sizeof...(P);
    static constexpr std::array<ParamKind, kCount> kKinds{KindOf<P>()...};
    static constexpr bool kHasRest = kCount > 0 && kKinds[kCount - 1] == ParamKind::Rest;
    // Lua argument offset of each parameter (Out parameters take none).
    static constexpr std::array<int, kCount> kOffsets = [] {
        std::array<int, kCount> offsets{};
        int next = 0;
        for (size_t i = 0; i < kCount; ++i) {
            offsets[i] = next;
            if (kKinds[i] == ParamKind::Value || kKinds[i] == ParamKind::ObjectRef) ++next;
        }
        return offsets;
    }();
    static constexpr int kLuaCount = [] {
        int n = 0;
        for (ParamKind k : kKinds)
            if (k == ParamKind::Value || k == ParamKind::ObjectRef) ++n;
        return n;
    }();
    // Trailing std::optional parameters may be left out: they arrive empty.
    static constexpr int kTrailingOptional = [] {
        constexpr std::array<bool, kCount> optional{IsOptional<std::decay_t<P>>::value...};
        int n = 0;
        for (size_t i = kCount; i-- > 0;) {
            if (kKinds[i] == ParamKind::Out) continue;
            if (kKinds[i] != ParamKind::Value || !optional[i]) break;
            ++n;
        }
        return n;
    }();
    using Holders = std::tuple<typename Param<P>::Holder...>;
    // Some parameter may take several arguments: the places of the ones after it are found
    // at call time (Form::Places); kOffsets then gives each one's ordinal among them.
    static constexpr bool kSpread = [] {
        constexpr std::array<bool, kCount> numbers{NumbersParam<P>()...};
        for (bool n : numbers)
            if (n) return true;
        return false;
    }();
};

// --- results ---------------------------------------------------------------------------

template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

template <class R>
int PushResult(lua_State* L, StateCore& core, R&& r) {
    using D = std::decay_t<R>;
    if constexpr (IsTuple<D>::value) {
        std::apply([&](auto&&... v) { (PushAny(L, core, std::forward<decltype(v)>(v)), ...); }, std::forward<R>(r));
        return static_cast<int>(std::tuple_size_v<D>);
    } else if constexpr (std::is_lvalue_reference_v<R> && kIsObjectClass<D>) {
        PushObject(L, core, &r); // a reference to an object: the object itself, not a copy
        return 1;
    } else {
        PushAny(L, core, std::forward<R>(r));
        return 1;
    }
}

// --- one call form ---------------------------------------------------------------------

// A call form of class T: callable F with defaults D. Instance forms take their instance
// from Lua argument 1; the other arguments follow.
template <class T, class F, class D>
struct Form {
    using Traits = CallableTraits<F>;
    static constexpr bool kInstance = IsInstanceCallable<F, T>();
    static constexpr bool kMember = Traits::kMember;
    // Parameters as Lua sees them: without the instance of a free-standing instance callable.
    using AllArgs = typename Traits::Args;
    using Params = std::conditional_t<kInstance && !kMember, typename Tail<AllArgs>::type, AllArgs>;
    using Sig = Signature<Params>;
    static constexpr int kDefaults = static_cast<int>(std::tuple_size_v<decltype(D::values)>);
    static_assert(kDefaults <= Sig::kLuaCount, "more defaults than Lua parameters");
    static_assert(!(Sig::kHasRest && kDefaults > 0), "defaults and VarArgs cannot be combined");
    static constexpr int kMinArgs = Sig::kLuaCount - (kDefaults > Sig::kTrailingOptional ? kDefaults : Sig::kTrailingOptional);
    static constexpr int kMaxArgs = Sig::kHasRest ? INT_MAX : Sig::kLuaCount;
    static constexpr int kFirstDefault = Sig::kLuaCount - kDefaults;

    F fn;
    D defaults;

    // `base`: Lua index of the first argument after the instance; `count`: their number.
    bool Matches(lua_State* L, int base, int count) const {
        [[maybe_unused]] const auto& at = placed = Places(L, base);
        if constexpr (Sig::kSpread) {
            if (!Sig::kHasRest && at[Sig::kCount] < count) return false; // arguments left over
        } else {
            if (count < kMinArgs || count > kMaxArgs) return false;
        }
        return MatchAll(L, base, count, at, std::make_index_sequence<Sig::kCount>());
    }

    int Invoke(lua_State* L, StateCore& core, T* self, int base, int count) const {
        return InvokeWith(L, core, self, base, count, std::make_index_sequence<Sig::kCount>());
    }

private:
    // Where each parameter's arguments start, after `base`, and (last) where they end. Only
    // forms with a parameter that may take several arguments look; the others' places are
    // the constants Sig::kOffsets.
    struct FixedPlaces {};
    static auto Places([[maybe_unused]] lua_State* L, [[maybe_unused]] int base) {
        if constexpr (Sig::kSpread) {
            std::array<int, Sig::kCount + 1> at{};
            int next = 0;
            [&]<size_t... I>(std::index_sequence<I...>) {
                ((at[I] = next, next += Width<I>(L, base + next)), ...);
            }(std::make_index_sequence<Sig::kCount>());
            at[Sig::kCount] = next;
            return at;
        } else {
            return FixedPlaces{};
        }
    }
    template <size_t I>
    static int Width(lua_State* L, int idx) {
        constexpr ParamKind kind = Sig::kKinds[I];
        if constexpr (kind == ParamKind::Value)
            return Param<typename At<I, Params>::type>::Width(L, idx);
        else
            return kind == ParamKind::ObjectRef ? 1 : 0;
    }
    template <size_t I, class A>
    static int PlaceOf([[maybe_unused]] const A& at) {
        if constexpr (Sig::kSpread)
            return at[I];
        else
            return Sig::kOffsets[I];
    }
    // How many arguments parameter I takes at this call.
    template <size_t I, class A>
    static int WidthOf([[maybe_unused]] const A& at) {
        if constexpr (Sig::kSpread)
            return at[I + 1] - at[I];
        else
            return 1;
    }

    template <class A, size_t... I>
    bool MatchAll([[maybe_unused]] lua_State* L, [[maybe_unused]] int base, [[maybe_unused]] int count,
                  [[maybe_unused]] const A& at, std::index_sequence<I...>) const {
        return (MatchOne<I>(L, base, count, PlaceOf<I>(at), WidthOf<I>(at)) && ...);
    }
    // `place`: where the parameter's arguments start; its ordinal (Sig::kOffsets) says
    // whether it may be left out.
    template <size_t I>
    bool MatchOne(lua_State* L, int base, int count, [[maybe_unused]] int place, [[maybe_unused]] int width) const {
        constexpr ParamKind kind = Sig::kKinds[I];
        if constexpr (kind == ParamKind::Out || kind == ParamKind::Rest) {
            return true;
        } else {
            constexpr int ordinal = Sig::kOffsets[I];
            // Left out: defaulted (a fixed form's count was checked).
            if (place >= count) return !Sig::kSpread || ordinal >= kMinArgs;
            int idx = base + place;
            if (ordinal >= kFirstDefault && lua_isnil(L, idx)) return true;
            using Pm = Param<typename At<I, Params>::type>;
            if constexpr (NumbersParam<typename At<I, Params>::type>())
                return Pm::IsAt(L, idx, width);
            else
                return Pm::Is(L, idx);
        }
    }

    template <size_t I>
    auto Hold(lua_State* L, StateCore& core, int base, int count, [[maybe_unused]] int place,
              [[maybe_unused]] int width) const {
        using P = typename At<I, Params>::type;
        using H = typename Param<P>::Holder;
        constexpr ParamKind kind = Sig::kKinds[I];
        if constexpr (kind == ParamKind::Out) {
            return H{};
        } else if constexpr (kind == ParamKind::Rest) {
            VarArgs rest;
            for (int i = place; i < count; ++i) rest.push_back(LuaValue::FromStack(L, core, base + i));
            return rest;
        } else {
            constexpr int ordinal = Sig::kOffsets[I];
            if constexpr (ordinal >= kFirstDefault) {
                if (place >= count || lua_isnil(L, base + place))
                    return static_cast<H>(std::get<ordinal - kFirstDefault>(defaults.values));
            }
            if constexpr (NumbersParam<P>())
                return Param<P>::GetAt(L, base + place, width, core);
            else
                return Param<P>::Get(L, base + place, core);
        }
    }

    template <size_t... I>
    int InvokeWith(lua_State* L, StateCore& core, T* self, [[maybe_unused]] int base, [[maybe_unused]] int count,
                   std::index_sequence<I...>) const {
        [[maybe_unused]] const auto& at = placed; // as Matches found them just before
        // Braced initialisation converts the arguments left to right.
        typename Sig::Holders held{Hold<I>(L, core, base, count, PlaceOf<I>(at), WidthOf<I>(at))...};
        auto call = [&]() -> decltype(auto) {
            if constexpr (kMember)
                return (self->*fn)(Param<typename At<I, Params>::type>::Pass(std::get<I>(held))...);
            else if constexpr (kInstance)
                return fn(SelfAs<typename At<0, AllArgs>::type>(self),
                          Param<typename At<I, Params>::type>::Pass(std::get<I>(held))...);
            else
                return fn(Param<typename At<I, Params>::type>::Pass(std::get<I>(held))...);
        };
        int results = 0;
        if constexpr (std::is_void_v<typename Traits::Ret>) {
            call();
        } else {
            results = PushResult<typename Traits::Ret>(L, core, call());
        }
        [[maybe_unused]] auto pushOut = [&]<size_t J>() {
            if constexpr (Sig::kKinds[J] == ParamKind::Out) {
                PushAny(L, core, std::get<J>(held));
                ++results;
            }
        };
        (pushOut.template operator()<I>(), ...);
        return results;
    }

    template <class S>
    static decltype(auto) SelfAs(T* self) {
        if constexpr (std::is_pointer_v<std::remove_reference_t<S>>)
            return self;
        else
            return (*self);
    }

public:
    // The places of the call being made: Matches finds them and Invoke, which always follows
    // it directly, reads them before anything can call into Lua again. A binding belongs to
    // one state, which runs one call at a time.
    [[no_unique_address]] mutable decltype(Places(nullptr, 0)) placed{};
};

template <class T, class F>
struct FormOf {
    using type = Form<T, F, DefaultValues<>>;
    static type Make(F f) { return {std::move(f), {}}; }
};
template <class T, class F, class D>
struct FormOf<T, OverloadForm<F, D>> {
    using type = Form<T, F, D>;
    static type Make(OverloadForm<F, D> f) { return {std::move(f.fn), std::move(f.defaults)}; }
};

// --- the Lua C function of a bound function --------------------------------------------

// The class of static-only tables (libraries): no instance forms.
struct NoClass {};

// Where a bound member sits, for the texts of its errors; they are made only when raised.
struct MemberPlace {
    const ClassInfo* cls = nullptr;
    std::string member;
    // "invalid arguments to method: Velmor.X.Y"
    std::string ArgumentText(const char* what = "invalid arguments to method: ") const {
        return what + cls->fullName + "." + member;
    }
    // "attempt to index Y on a nil value"
    std::string NilText() const { return "attempt to index " + member + " on a nil value"; }
};

// What the binding data of every member holds: the state and the member's place.
struct MemberBinding : BindingBase {
    StateCore* core = nullptr;
    MemberPlace place;
    // While its class's members wait for the class's first use: its closure (`fn` with
    // upvalue `data`), its detail::Slot and the next waiting member (ClassInfo::pendingFirst).
    lua_CFunction fn = nullptr;
    void* data = nullptr;
    int slot = 0;
    MemberBinding* nextPending = nullptr;
};

// Binding data of one function: its call forms, its place and the state.
template <class T, class... Forms>
struct FunctionBinding : MemberBinding {
    explicit FunctionBinding(std::tuple<Forms...> f) : forms(std::move(f)) {}
    std::tuple<Forms...> forms;

    static int Call(lua_State* L, void* data) {
        auto& b = *static_cast<FunctionBinding*>(data);
        if constexpr (sizeof...(Forms) == 1)
            return CallOnly(L, b, std::get<0>(b.forms));
        else
            return CallFirstMatching(L, b);
    }

private:
    // The common case, kept short: one call form.
    template <class FormT>
    static int CallOnly(lua_State* L, FunctionBinding& b, const FormT& form) {
        int top = lua_gettop(L);
        if constexpr (FormT::kInstance) {
            ObjectBox* box = UseObjectBox(L, 1);
            void* p = box ? box->CastTo(KeyOf<T>()) : nullptr;
            if (!p || !form.Matches(L, 2, top - 1)) throw ArgumentError(b.place.ArgumentText());
            if (!box->IsAlive()) throw NullObjectError(b.place.NilText());
            return form.Invoke(L, *b.core, static_cast<T*>(p), 2, top - 1);
        } else {
            if (!form.Matches(L, 1, top)) throw ArgumentError(b.place.ArgumentText());
            return form.Invoke(L, *b.core, nullptr, 1, top);
        }
    }

    static int CallFirstMatching(lua_State* L, FunctionBinding& b) {
        int top = lua_gettop(L);
        int results = -1;
        bool deadSelf = false;
        T* self = nullptr;
        bool selfChecked = false;
        auto tryForm = [&](const auto& form) {
            using FormT = std::decay_t<decltype(form)>;
            if (results >= 0) return;
            if constexpr (FormT::kInstance) {
                if (!selfChecked) {
                    selfChecked = true;
                    ObjectBox* box = UseObjectBox(L, 1);
                    void* p = box ? box->CastTo(KeyOf<T>()) : nullptr;
                    if (p && box->IsAlive())
                        self = static_cast<T*>(p);
                    else if (p)
                        deadSelf = true;
                }
                if (!self && !deadSelf) return;
                if (!form.Matches(L, 2, top - 1)) return;
                if (deadSelf) throw NullObjectError(b.place.NilText());
                results = form.Invoke(L, *b.core, self, 2, top - 1);
            } else {
                if (!form.Matches(L, 1, top)) return;
                results = form.Invoke(L, *b.core, nullptr, 1, top);
            }
        };
        std::apply([&](const auto&... f) { (tryForm(f), ...); }, b.forms);
        if (results < 0) throw ArgumentError(b.place.ArgumentText());
        return results;
    }
};

// The single lua_CFunction shape: upvalue 1 is the binding data.
template <class B>
int Thunk(lua_State* L) {
    void* data = lua_touserdata(L, lua_upvalueindex(1));
    StateCore* core = static_cast<B*>(data)->core;
    if (core->nativeDepth >= StateCore::kMaxNativeDepth) {
        lua_pushliteral(L, "stack overflow (calls between Lua and the host nested too deeply)");
        return lua_error(L); // nothing of C++ is pending here
    }
    lua_State* saved = core->active;
    core->active = L == core->L ? nullptr : L;
    ++core->nativeDepth;
    int results = RunCatchingInline(L, [&] { return B::Call(L, data); });
    --core->nativeDepth;
    core->active = saved;
    if (results < 0) return lua_error(L);
    return results;
}

} // namespace detail

template <class... F>
auto Overloads(F... forms) {
    return OverloadSet<F...>{std::tuple<F...>(std::move(forms)...)};
}

} // namespace velmor::platform::lua
