#pragma once
#include "host/core/Manager.h"

namespace velmor {

// The Lua manager: owns the Lua state and starts the scripts.
class LuaManager : public Manager {
public:
    const char* KindName() const override { return "LuaManager"; }
};

} // namespace velmor
