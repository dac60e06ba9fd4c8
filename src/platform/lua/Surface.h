#pragma once
// What a state's registration made visible to scripts, in registration order: the classes,
// libraries and enumerations with their members and kinds. Reference pages and checks of
// the script API are made from it.
#include <string>
#include <vector>

#include "platform/lua/ClassInfo.h"

namespace velmor::platform::lua {

class StateCore;

struct TypeRecord {
    enum class Kind { Class, Library, Enumeration };
    Kind kind = Kind::Class;
    std::string ns;       // "Velmor"; "WrapScroll" for a nested type; empty for the global table
    std::string name;     // "ResourceManager"
    std::string fullName; // "Velmor.ResourceManager"
    std::string base;     // full name of the registered base; empty for none
    bool hasEq = false;   // instances compare with the engine's object equality
    std::vector<MemberRecord> members; // own members only, in registration order
};

// Every declared class, library and enumeration in the order of its first declaration.
std::vector<TypeRecord> DescribeRegistration(const StateCore& core);

const char* KindName(MemberKind kind); // "function", "r", "rw", "constant", "enum"

} // namespace velmor::platform::lua
