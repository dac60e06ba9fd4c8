// Util: ClearMemory.
#include "host/core/Util.h"
#include "host/diagnostics/ScriptingAccess.h"
#include "host/scripting/LuaManager.h"

namespace velmor {

// The host has no garbage-collected heap of its own, and engine assets are released by
// their holders' reference counts as soon as nothing holds them, so what is left to
// collect is the Lua heap.
void Util::ClearMemory() {
    // A closed Lua manager (at shut-down) has nothing left to collect.
    if (LuaManager* lua = RegisteredLuaManager(); lua && lua->GetLuaState()) lua->LuaGC();
}

} // namespace velmor
