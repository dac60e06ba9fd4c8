// Util: ClearMemory.
#include "host/core/ScriptHost.h"
#include "host/core/Util.h"

namespace velmor {

// The host has no garbage-collected heap of its own, and engine assets are released by
// their holders' reference counts as soon as nothing holds them, so what is left to
// collect is the script heap (nothing once it has closed, at shut-down).
void Util::ClearMemory() {
    if (ScriptHost* host = RegisteredScriptHost()) host->CollectScriptGarbage();
}

} // namespace velmor
