/*
 * Turns registrations into Lua tables, either at once or at the first use of a class. DeclareClass
 * names a class, links it to its base and places its table in a namespace. While the class is
 * deferred, AddBinding queues bindings on its ClassInfo; otherwise it stores closures directly
 * through StoreMember. StorePending later drains that queue, bases first, and puts back the class
 * table's ordinary metamethods. Both paths share the class's link table, whose fields hold the
 * member tables.
 */
#include "platform/lua/Registry.h"

#include "platform/lua/LuaState.h"
#include "platform/lua/Namespaces.h"

namespace velmor::platform::lua {

// The first record of a name wins, with one exception: a setter upgrades a read-only property.
// Property(name, getter, setter) therefore records ReadOnlyProperty, then turns that same entry
// into ReadWriteProperty instead of adding a second.
void RecordMember(std::vector<MemberRecord>& members, std::string_view name, MemberKind kind, bool isStatic) {
    for (auto& m : members) {
        if (m.name != name) continue;
        if (m.kind == MemberKind::ReadOnlyProperty && kind == MemberKind::ReadWriteProperty) m.kind = kind;
        return;
    }
    members.push_back({std::string(name), kind, isStatic});
}

namespace detail {

void StoreMember(lua_State* L, StateCore& core, ClassInfo& info, Slot slot, std::string_view name) {
    // Indexed by Slot, so the order must match the enum: Slot::Setters is 2 and selects "setters".
    static const char* const kFields[] = {"methods", "getters", "setters", "sgetters", "ssetters"};
    core.classes.MakeAccessors(L, info);
    PushRef(L, info.link);
    lua_getfield(L, -1, kFields[static_cast<int>(slot)]);
    lua_pushlstring(L, name.data(), name.size());
    // The stack is value, link, member table, name, which puts the value at -4.
    lua_pushvalue(L, -4);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    if (slot == Slot::Methods) { // mirrored for the instances' lookup
        lua_getfield(L, -1, "imethods");
        lua_pushlstring(L, name.data(), name.size());
        lua_pushvalue(L, -4);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    // Static getters don't need this, as only instance getters affect how instances are indexed.
    if (slot == Slot::Getters) core.classes.UseGetterIndex(L, info);
}

void AddBinding(StateCore& core, ClassInfo& info, Slot slot, std::string_view name, lua_CFunction fn,
                MemberBinding& binding, void* data, MemberKind kind, bool isStatic) {
    binding.core = &core;
    binding.place = {&info, std::string(name)};
    const std::string_view kept = binding.place.member;
    if (info.deferred) {
        // The binding itself is the queue node, appended at the tail so that StorePending stores
        // members in registration order.
        binding.fn = fn;
        binding.data = data;
        binding.slot = static_cast<int>(slot);
        (info.pendingLast ? info.pendingLast->nextPending : info.pendingFirst) = &binding;
        info.pendingLast = &binding;
    } else {
        lua_pushlightuserdata(core.L, data);
        lua_pushcclosure(core.L, fn, 1);
        StoreMember(core.L, core, info, slot, kept);
    }
    RecordMember(info.members, kept, kind, isStatic);
}

namespace {
int ConstantValue(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}
} // namespace

// Instances find the raw value in imethods, while the class table reads it through a getter
// closure holding its own copy. No setter is stored.
void StoreConstant(lua_State* L, StateCore& core, ClassInfo& info, std::string_view name) {
    core.classes.MakeAccessors(L, info);
    PushRef(L, info.link);
    lua_getfield(L, -1, "imethods");
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -4);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    lua_getfield(L, -1, "sgetters");
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -4);
    lua_pushcclosure(L, &ConstantValue, 1);
    lua_rawset(L, -3);
    lua_pop(L, 3);
}

void DeclareClass(lua_State* L, StateCore& core, ClassInfo& info, std::string_view ns, std::string_view name,
                  ClassInfo* base, void* (*toBase)(void*)) {
    info.name = std::string(name);
    info.fullName = ns.empty() ? info.name : std::string(ns) + "." + info.name;
    info.ns = std::string(ns);
    // A repeated declaration keeps its sequence number and storage state; only the name, place and
    // base may change.
    if (!info.declared) {
        info.sequence = core.declarations++;
        core.classes.NoteDeclared(info);
    }
    if (!info.declared) core.classes.Defer(L, info);
    info.declared = true;
    // Leaving the old base's derived list keeps InUse from counting this class for a base it no
    // longer has. Redeclaring without a base keeps the earlier link.
    if (base && info.base != base) {
        if (info.base) std::erase(info.base->derived, &info);
        base->derived.push_back(&info);
        info.base = base;
    }
    if (base) info.toBase = toBase;
    PushRef(L, info.link);
    lua_pushstring(L, info.fullName.c_str());
    lua_setfield(L, -2, "name");
    if (base) {
        PushRef(L, base->link);
        lua_setfield(L, -2, "base");
    }
    lua_pop(L, 1);
    if (base && base->getterIndex) core.classes.UseGetterIndex(L, info);

    PushNamespace(L, ns);
    lua_pushlstring(L, name.data(), name.size());
    PushRef(L, info.classTable);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Forms are tried in the order they were added and the first match wins, so a broad form hides
// later ones.
int DynamicBinding::Call(lua_State* L, void* data) {
    auto& b = *static_cast<DynamicBinding*>(data);
    int top = lua_gettop(L);
    for (const auto& form : b.forms)
        if (form->Matches(L, 1, top)) return form->Invoke(L, *b.core, 1, top);
    throw ArgumentError(b.place.ArgumentText("invalid arguments to ctor method: "));
}

} // namespace detail

namespace {
// `c` or a class derived from it has instances, or (other than `root`) is declared with its
// members stored.
bool InUse(const ClassInfo& c, const ClassInfo& root) {
    // The root's own declared state is ignored because Defer is still deciding how to store it. A
    // derived class with stored members counts, since its lookups pass through the root.
    if (c.hasInstances || (&c != &root && c.declared && !c.deferred)) return true;
    for (const ClassInfo* d : c.derived)
        if (InUse(*d, root)) return true;
    return false;
}
} // namespace

void ClassRegistry::Defer(lua_State* L, ClassInfo& info) {
    if (info.deferred) return;
    // Instances already made (of it or a derived class in use) look members up through it.
    if (InUse(info, info)) {
        MakeAccessors(L, info);
        return;
    }
    info.deferred = true;
    PushRef(L, info.classTable);
    lua_getmetatable(L, -1);
    if (info.accessors) { // the class table's own metamethods wait in the link
        PushRef(L, info.link);
        lua_getfield(L, -2, "__index");
        lua_setfield(L, -2, "deferredIndex");
        lua_getfield(L, -2, "__newindex");
        lua_setfield(L, -2, "deferredNewindex");
        lua_pop(L, 1);
    }
    PushRef(L, m_Core.refs.deferredIndex);
    lua_setfield(L, -2, "__index");
    PushRef(L, m_Core.refs.deferredNewindex);
    lua_setfield(L, -2, "__newindex");
    lua_pop(L, 1);
    // Keyed by class table, so the deferred metamethods can get from the table a script touched
    // back to its ClassInfo.
    PushRef(L, m_Core.refs.deferredClasses);
    lua_pushvalue(L, -2);
    lua_pushlightuserdata(L, &info);
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

void ClassRegistry::StorePending(lua_State* L, ClassInfo& info) {
    if (info.base) StorePending(L, *info.base); // instances look members up through the bases
    if (!info.deferred) {
        MakeAccessors(L, info);
        return;
    }
    // Cleared before MakeAccessors and the loop below, so neither treats the class as still
    // waiting.
    info.deferred = false;
    MakeAccessors(L, info); // straight into the metatables now that nothing waits
    PushRef(L, info.classTable);
    lua_getmetatable(L, -1);
    PushRef(L, info.link);
    lua_getfield(L, -1, "deferredIndex");
    // Nil means no metamethods were set aside, so there is nothing to restore.
    if (!lua_isnil(L, -1)) { // made while the members waited
        lua_setfield(L, -3, "__index");
        lua_getfield(L, -1, "deferredNewindex");
        lua_setfield(L, -3, "__newindex");
        lua_pushnil(L);
        lua_setfield(L, -2, "deferredIndex");
        lua_pushnil(L);
        lua_setfield(L, -2, "deferredNewindex");
    } else {
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    PushRef(L, m_Core.refs.deferredClasses);
    lua_pushvalue(L, -2);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 2);
    detail::MemberBinding* next = std::exchange(info.pendingFirst, nullptr);
    info.pendingLast = nullptr;
    while (detail::MemberBinding* m = next) {
        next = std::exchange(m->nextPending, nullptr);
        lua_pushlightuserdata(L, m->data);
        lua_pushcclosure(L, m->fn, 1);
        detail::StoreMember(L, m_Core, info, static_cast<detail::Slot>(m->slot), m->place.member);
    }
    // Taken out before the call so it runs once, after the queued members are in place.
    if (auto stored = std::exchange(info.onStored, nullptr)) stored(L, info);
}

Registry::Registry(LuaState& state) : m_Core(state.Core()) {}

lua_State* Registry::Main() {
    // The state pointer is null once closed, so registration throws here before touching Lua.
    if (!m_Core.L) throw StateClosedError("the Lua state is closed");
    return m_Core.L;
}

ClassBuilder<detail::NoClass> Registry::Library(std::string_view ns, std::string_view name) {
    lua_State* L = Main();
    ClassInfo& info = m_Core.classes.CreateLibrary(L);
    // Set before DeclareClass, so the registry calls made there already see a library.
    info.library = true;
    detail::DeclareClass(L, m_Core, info, ns, name, nullptr, nullptr);
    return ClassBuilder<detail::NoClass>(m_Core, info);
}

} // namespace velmor::platform::lua
