#pragma once
// What the runtime knows of one C++ class exposed to Lua, per state: its Lua name, its
// registered base, how to cast a pointer to the base, and the registry references of the
// Lua tables that make up the class (class table, instance metatable, member link).
#include <lua.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/Object.h"

namespace velmor::platform::lua {

// Identifies a C++ type without RTTI on the hot paths: the address of a per-type tag.
using TypeKey = const void*;
template <class T>
struct TypeTag {
    static constexpr char id = 0;
};
template <class T>
constexpr TypeKey KeyOf() {
    return &TypeTag<std::remove_cv_t<T>>::id;
}

// One member as scripts see it, kept in registration order for the surface walk
// (Surface.h): functions (New included), properties, constants, enumeration values.
enum class MemberKind { Function, ReadOnlyProperty, ReadWriteProperty, Constant, EnumValue };
struct MemberRecord {
    std::string name;
    MemberKind kind = MemberKind::Function;
    bool isStatic = false; // reached through the class table rather than an instance
};
// Adds `name` to `members` or, when a setter follows its getter, makes it read-write.
void RecordMember(std::vector<MemberRecord>& members, std::string_view name, MemberKind kind, bool isStatic);

namespace detail {
struct MemberBinding;
}

struct ClassInfo {
    TypeKey key = nullptr;
    std::string name;     // "ResourceManager"; empty until the class is declared
    std::string fullName; // "Velmor.ResourceManager"; the path used in error texts
    std::string ns;       // "Velmor"; empty for the global table
    bool library = false; // static functions only, no instances
    int sequence = -1;    // place among the state's declared classes and enumerations
    std::vector<MemberRecord> members;
    bool declared = false;
    bool engineObject = false; // derives from platform::Object: handles may die, __eq
    // Instances index through the member-lookup function (the class or a base has instance
    // properties); otherwise straight through the class table, which is faster.
    bool getterIndex = false;
    ClassInfo* base = nullptr;
    void* (*toBase)(void*) = nullptr; // pointer to this class -> pointer to base
    std::vector<ClassInfo*> derived;  // the classes whose base this is
    // A declared class stores its member closures in its Lua tables on first use (the first
    // index or assignment of a field its class table lacks, its first instance pushed);
    // until then they wait here, in registration order, listed through their bindings.
    // Start-up thus makes no closure for a class a run never uses.
    bool deferred = false;
    detail::MemberBinding* pendingFirst = nullptr;
    detail::MemberBinding* pendingLast = nullptr;
    bool hasInstances = false; // an instance has been pushed
    // The accessor closures (static and instance lookup) are made; a class no run uses
    // never makes them (ClassRegistry::MakeAccessors).
    bool accessors = false;
    void (*onStored)(lua_State*, const ClassInfo&) = nullptr; // runs once the members are stored
    std::function<std::string(void*)> toString;

    // Registry references, owned by the state.
    int classTable = LUA_NOREF; // methods, constants, nested types; the script's `Velmor.X`
    int metatable = LUA_NOREF;  // metatable of instances
    int link = LUA_NOREF;       // {methods, getters, setters, sgetters, ssetters, base, name}

    // `p` (an instance of this class) as an instance of class `target`, walking up the
    // registered bases; nullptr when `target` is not this class or one of its bases.
    void* CastTo(void* p, TypeKey target) const {
        const ClassInfo* c = this;
        while (c) {
            if (c->key == target) return p;
            if (!c->base) return nullptr;
            p = c->toBase(p);
            c = c->base;
        }
        return nullptr;
    }
    // This class or a base still has members waiting for first use, or no accessors yet.
    bool Waiting() const {
        for (const ClassInfo* c = this; c; c = c->base)
            if (c->deferred || !c->accessors) return true;
        return false;
    }
    bool DerivesFrom(const ClassInfo* other) const {
        for (const ClassInfo* c = this; c; c = c->base)
            if (c == other) return true;
        return false;
    }
};

class StateCore;

// The classes of one state, created on first mention (a class may be named as a base or
// pushed before it is declared).
class ClassRegistry {
public:
    explicit ClassRegistry(StateCore& core) : m_Core(core) {}

    template <class T>
    ClassInfo& Ensure(lua_State* L);
    ClassInfo* Find(TypeKey key) const {
        // Every object push looks its class up: a direct-mapped cache in front of the map.
        auto& recent = m_Recent[(reinterpret_cast<std::uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> 58];
        if (recent.first == key) return recent.second;
        auto it = m_ByKey.find(key);
        if (it == m_ByKey.end()) return nullptr;
        recent = {key, it->second.get()};
        return recent.second;
    }
    // The declared class whose C++ type is exactly `type`, or nullptr.
    ClassInfo* FindDynamic(const std::type_info& type) const {
        auto it = m_ByType.find(std::type_index(type));
        return it == m_ByType.end() ? nullptr : it->second;
    }
    void MapDynamic(const std::type_info& type, ClassInfo& info) { m_ByType[std::type_index(type)] = &info; }
    // The declared class registered at this Lua path ("Velmor.ResourceManager"), or nullptr.
    ClassInfo* FindByFullName(const std::string& fullName) const {
        for (const auto& [key, info] : m_ByKey)
            if (info->declared && info->fullName == fullName) return info.get();
        return nullptr;
    }
    // A class with no C++ type, for static-only tables (libraries).
    ClassInfo& CreateLibrary(lua_State* L);
    // `info` (or a base) has instance properties: it and every class derived from it switch
    // to the member-lookup function for indexing instances.
    void UseGetterIndex(lua_State* L, ClassInfo& info);
    // Members of `info` registered from now on wait for its first use (ClassInfo::pendingFirst).
    void Defer(lua_State* L, ClassInfo& info);
    // Stores the waiting members of `info` (its bases' first) and ends the waiting; makes
    // the accessors of each that lacks them.
    void StorePending(lua_State* L, ClassInfo& info);
    // Declared classes in the order of their first declaration.
    const std::vector<ClassInfo*>& DeclarationOrder() const { return m_Order; }
    void NoteDeclared(ClassInfo& info) { m_Order.push_back(&info); }

    // Makes the member tables of `info`'s link and its accessor closures, once: at its first
    // use, or when it is declared in use.
    void MakeAccessors(lua_State* L, ClassInfo& info);

private:
    void SwitchToGetterIndex(lua_State* L, ClassInfo& info); // it and every class derived from it
    ClassInfo& Create(lua_State* L, TypeKey key, bool engineObject, std::function<std::string(void*)> toString);

    StateCore& m_Core;
    std::unordered_map<TypeKey, std::unique_ptr<ClassInfo>> m_ByKey; // entries live as long as the registry
    mutable std::array<std::pair<TypeKey, ClassInfo*>, 64> m_Recent{}; // 64 = 2^(64-58)
    std::unordered_map<std::type_index, ClassInfo*> m_ByType;
    std::vector<std::unique_ptr<char>> m_LibraryKeys;
    std::vector<ClassInfo*> m_Order;
};

template <class T>
ClassInfo& ClassRegistry::Ensure(lua_State* L) {
    if (ClassInfo* c = Find(KeyOf<T>())) return *c;
    constexpr bool engine = std::is_base_of_v<Object, T>;
    std::function<std::string(void*)> toString;
    if constexpr (engine) toString = [](void* p) { return static_cast<T*>(p)->ToString(); };
    return Create(L, KeyOf<T>(), engine, std::move(toString));
}

} // namespace velmor::platform::lua
