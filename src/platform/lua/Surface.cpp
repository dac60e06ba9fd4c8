/*
 * Builds one list of type records from two registries, classes and enumerations. Each record is
 * paired with its declaration sequence number, and sorting on that number interleaves both kinds
 * in the order they were declared.
 */
#include "platform/lua/Surface.h"

#include <algorithm>

#include "platform/lua/Enum.h"
#include "platform/lua/StateCore.h"

namespace velmor::platform::lua {

std::vector<TypeRecord> DescribeRegistration(const StateCore& core) {
    std::vector<std::pair<int, TypeRecord>> found;
    for (const ClassInfo* c : core.classes.DeclarationOrder()) {
        TypeRecord t;
        t.kind = c->library ? TypeRecord::Kind::Library : TypeRecord::Kind::Class;
        t.ns = c->ns;
        t.name = c->name;
        t.fullName = c->fullName;
        // A base that was never declared is reported as none.
        if (c->base) t.base = c->base->declared ? c->base->fullName : "";
        t.hasEq = c->engineObject;
        t.members = c->members;
        found.emplace_back(c->sequence, std::move(t));
    }
    for (const auto& [key, e] : core.enums) {
        // A negative sequence means the enumeration was not declared, so it is left out.
        if (e->sequence < 0) continue;
        TypeRecord t;
        t.kind = TypeRecord::Kind::Enumeration;
        t.ns = e->ns;
        t.name = e->name;
        t.fullName = e->fullName;
        t.members = e->members;
        found.emplace_back(e->sequence, std::move(t));
    }
    // Needed because the enumerations come from an unordered map, whose iteration order is
    // unspecified.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TypeRecord> out;
    out.reserve(found.size());
    for (auto& [sequence, t] : found) out.push_back(std::move(t));
    return out;
}

const char* KindName(MemberKind kind) {
    switch (kind) {
    case MemberKind::Function: return "function";
    case MemberKind::ReadOnlyProperty: return "r";
    case MemberKind::ReadWriteProperty: return "rw";
    case MemberKind::Constant: return "constant";
    case MemberKind::EnumValue: return "enum";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

} // namespace velmor::platform::lua
