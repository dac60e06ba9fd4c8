#pragma once
// Registration of C++ classes, libraries and enumerations into a Lua state.
//
//   lua::Registry r(state);
//   r.Class<ResourceManager, Manager>("Velmor", "ResourceManager")
//       .Method("LoadPrefab", lua::Overloads(&ResourceManager::LoadPrefab1, &ResourceManager::LoadPrefabN))
//       .Method("UnloadAssetBundle", &ResourceManager::UnloadAssetBundle, lua::Defaults(false, 1))
//       .Property("Interval", &TimerManager::GetInterval, &TimerManager::SetInterval);
//   r.Class<ByteBuffer>("Velmor", "ByteBuffer").Constructor<>();
//   r.Library("Velmor", "LuaHelper").Method("GetPanelManager", &LuaHelper::GetPanelManager);
//   r.Enum<WrapScrollAnimateType>("WrapScroll", "WrapScrollAnimateType").Value("None", ...);
//
// A class becomes a table at ns.name (namespaces are nested tables, created as needed; a
// class table can serve as the namespace of nested types) holding its functions and
// constants in registration order, plus the metatable of its instances. Members of the
// registered base (declared by the second template argument, itself registered before or
// after) are reachable through the derived class and its instances. Engine classes
// (derived from platform::Object) get __eq with destroyed-equals-none; every class gets
// __tostring (Object::ToString for engine classes, ToString(fn) to choose).
//
// Method: instance function when the callable is a member function or takes the instance
// (T&/T*) first; otherwise a static function of the class table. StaticMethod forces
// static. One C++ type is one Lua class (declaring it again renames and moves it).
// Errors scripts see: "invalid arguments to method: <ns>.<name>.<member>",
// "invalid arguments to ctor method: <ns>.<name>.New", and for a dead engine handle
// "attempt to index <member> on a nil value".
#include <lua.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/lua/Binder.h"
#include "platform/lua/ClassInfo.h"
#include "platform/lua/Enum.h"
#include "platform/lua/PropertyBinding.h"
#include "platform/lua/StateCore.h"

namespace velmor::platform::lua {

class LuaState;

namespace detail {
// Where a member closure goes: the class table, or the link's property tables.
enum class Slot { Methods, Getters, Setters, StaticGetters, StaticSetters };
// Pops the value on top and stores it under `name` in the slot of `info`.
void StoreMember(lua_State* L, StateCore& core, ClassInfo& info, Slot slot, std::string_view name);
// Gives `binding` (made by the core) its state and place, and adds member
// `name` of `kind`: the C closure `fn` with upvalue `data` (the binding as `fn` reads it),
// stored now or at the class's first use while its members wait. Out of line, so each
// member's registration code is only the making of its binding.
void AddBinding(StateCore& core, ClassInfo& info, Slot slot, std::string_view name, lua_CFunction fn,
                MemberBinding& binding, void* data, MemberKind kind, bool isStatic);
// Pops the value on top and stores it as constant `name`: a read-only static property whose
// value instances also read.
void StoreConstant(lua_State* L, StateCore& core, ClassInfo& info, std::string_view name);
// Declares a class: names it, links its base, places its table at ns.name.
void DeclareClass(lua_State* L, StateCore& core, ClassInfo& info, std::string_view ns, std::string_view name,
                  ClassInfo* base, void* (*toBase)(void*));

// Constructors accumulate call forms one Constructor call at a time.
struct DynamicFormBase {
    virtual ~DynamicFormBase() = default;
    virtual bool Matches(lua_State* L, int base, int count) const = 0;
    virtual int Invoke(lua_State* L, StateCore& core, int base, int count) const = 0;
};
template <class FormT>
struct DynamicForm : DynamicFormBase {
    FormT form;
    explicit DynamicForm(FormT f) : form(std::move(f)) {}
    bool Matches(lua_State* L, int base, int count) const override { return form.Matches(L, base, count); }
    int Invoke(lua_State* L, StateCore& core, int base, int count) const override {
        return form.Invoke(L, core, nullptr, base, count);
    }
};
struct DynamicBinding : MemberBinding {
    std::vector<std::unique_ptr<DynamicFormBase>> forms;
    static int Call(lua_State* L, void* data);
};
} // namespace detail

template <class T>
class ClassBuilder {
public:
    ClassBuilder(StateCore& core, ClassInfo& info) : m_Core(core), m_Info(info) {}

    template <class F, class... D>
    ClassBuilder& Method(std::string_view name, F fn, DefaultValues<D...> defaults = {}) {
        return Method(name, Overloads(Overload(std::move(fn), std::move(defaults))));
    }
    template <class... Fs>
    ClassBuilder& Method(std::string_view name, OverloadSet<Fs...> set) {
        return Bind<T>(name, std::move(set));
    }
    template <class F, class... D>
    ClassBuilder& StaticMethod(std::string_view name, F fn, DefaultValues<D...> defaults = {}) {
        return Bind<detail::NoClass>(name, Overloads(Overload(std::move(fn), std::move(defaults))));
    }

    // A data member or static variable: readable and writable. Any other getter: read-only.
    template <class G>
    ClassBuilder& Property(std::string_view name, G getter) {
        constexpr bool variable = std::is_member_object_pointer_v<G> ||
                                  (std::is_pointer_v<G> && !std::is_function_v<std::remove_pointer_t<G>>);
        AddGetter(name, getter);
        if constexpr (variable) AddSetter(name, getter);
        return *this;
    }
    template <class G>
    ClassBuilder& Property(std::string_view name, G getter, ReadOnlyTag) {
        AddGetter(name, getter);
        return *this;
    }
    template <class G, class S>
    ClassBuilder& Property(std::string_view name, G getter, S setter) {
        AddGetter(name, getter);
        AddSetter(name, setter);
        return *this;
    }

    // A value fixed at registration, stored in the class table.
    // Scripts read it through the class table or an instance; a write fails as on a
    // read-only property.
    template <class V>
    ClassBuilder& Constant(std::string_view name, const V& value) {
        lua_State* L = m_Core.L;
        m_Core.classes.StorePending(L, m_Info); // stored in order with the members before it
        PushAny(L, m_Core, value);
        detail::StoreConstant(L, m_Core, m_Info, name);
        RecordMember(m_Info.members, name, MemberKind::Constant, true);
        return *this;
    }

    // Adds a call form of New: std::make_shared<T>(Args...); the instance is owned by Lua.
    template <class... Args>
    ClassBuilder& Constructor() {
        return Constructor([](Args... args) { return std::make_shared<T>(std::forward<Args>(args)...); });
    }
    // Adds a call form of New made by a factory returning the new object (shared_ptr<T>).
    template <class F>
    ClassBuilder& Constructor(F factory) {
        using FormT = detail::Form<detail::NoClass, F, DefaultValues<>>;
        if (!m_Ctor) {
            m_Ctor = m_Core.Make<detail::DynamicBinding>();
            detail::AddBinding(m_Core, m_Info, detail::Slot::Methods, "New", &detail::Thunk<detail::DynamicBinding>,
                               *m_Ctor, m_Ctor, MemberKind::Function, true);
        }
        m_Ctor->forms.push_back(std::make_unique<detail::DynamicForm<FormT>>(FormT{std::move(factory), {}}));
        return *this;
    }

    // Runs `fn` once the class's members are in its Lua tables (at its first use, or now if
    // they already are): for work on those tables that a run not using the class can skip.
    ClassBuilder& OnMembersStored(void (*fn)(lua_State*, const ClassInfo&)) {
        if (m_Info.deferred)
            m_Info.onStored = fn;
        else
            fn(m_Core.L, m_Info);
        return *this;
    }

    // The text of tostring(instance).
    ClassBuilder& ToString(std::function<std::string(const T&)> fn) {
        m_Info.toString = [fn = std::move(fn)](void* p) { return fn(*static_cast<const T*>(p)); };
        return *this;
    }

    const ClassInfo& Info() const { return m_Info; }

private:
    template <class Self, class... Fs>
    ClassBuilder& Bind(std::string_view name, OverloadSet<Fs...> set) {
        using B = detail::FunctionBinding<Self, typename detail::FormOf<Self, Fs>::type...>;
        B* b = m_Core.Make<B>(std::apply(
            [](auto&&... f) {
                return std::tuple<typename detail::FormOf<Self, Fs>::type...>(
                    detail::FormOf<Self, Fs>::Make(std::move(f))...);
            },
            std::move(set.forms)));
        constexpr bool instance = (detail::FormOf<Self, Fs>::type::kInstance || ...);
        detail::AddBinding(m_Core, m_Info, detail::Slot::Methods, name, &detail::Thunk<B>, *b, b, MemberKind::Function,
                           !instance);
        return *this;
    }

    template <class G>
    void AddGetter(std::string_view name, G getter) {
        using B = detail::GetterBinding<T, G>;
        B* b = m_Core.Make<B>(getter);
        detail::AddBinding(m_Core, m_Info, B::Acc::kInstance ? detail::Slot::Getters : detail::Slot::StaticGetters, name,
                           &detail::Thunk<B>, *b, b, MemberKind::ReadOnlyProperty, !B::Acc::kInstance);
    }
    template <class S>
    void AddSetter(std::string_view name, S setter) {
        using B = detail::SetterBinding<T, S>;
        B* b = m_Core.Make<B>(setter);
        detail::AddBinding(m_Core, m_Info, B::Acc::kInstance ? detail::Slot::Setters : detail::Slot::StaticSetters, name,
                           &detail::Thunk<B>, *b, b, MemberKind::ReadWriteProperty, !B::Acc::kInstance);
    }

    StateCore& m_Core;
    ClassInfo& m_Info;
    detail::DynamicBinding* m_Ctor = nullptr;
};

template <class E>
class EnumBuilder {
public:
    EnumBuilder(StateCore& core, EnumInfo& info) : m_Core(core), m_Info(info) {}
    EnumBuilder& Value(const std::string& name, E value) {
        AddEnumValue(m_Core.L, m_Core, m_Info, name, static_cast<int64_t>(value));
        return *this;
    }

private:
    StateCore& m_Core;
    EnumInfo& m_Info;
};

class Registry {
public:
    explicit Registry(LuaState& state);
    explicit Registry(StateCore& core) : m_Core(core) {}

    template <class T, class Base = void>
    ClassBuilder<T> Class(std::string_view ns, std::string_view name) {
        static_assert(std::is_void_v<Base> || std::is_base_of_v<Base, T>, "Base must be a base class of T");
        lua_State* L = Main();
        ClassInfo& info = m_Core.classes.Ensure<T>(L);
        ClassInfo* base = nullptr;
        void* (*toBase)(void*) = nullptr;
        if constexpr (!std::is_void_v<Base>) {
            base = &m_Core.classes.Ensure<Base>(L);
            toBase = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
        }
        detail::DeclareClass(L, m_Core, info, ns, name, base, toBase);
        m_Core.classes.MapDynamic(typeid(T), info);
        return ClassBuilder<T>(m_Core, info);
    }

    // A table of static functions, properties and constants only (no instances).
    ClassBuilder<detail::NoClass> Library(std::string_view ns, std::string_view name);

    template <class E>
    EnumBuilder<E> Enum(std::string_view ns, std::string_view name) {
        static_assert(std::is_enum_v<E>);
        EnumInfo& info = DeclareEnum(Main(), m_Core, KeyOf<E>(), std::string(ns), std::string(name));
        return EnumBuilder<E>(m_Core, info);
    }

    StateCore& Core() { return m_Core; }

private:
    lua_State* Main();
    StateCore& m_Core;
};

} // namespace velmor::platform::lua
