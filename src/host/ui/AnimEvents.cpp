/*
 * Registers animationEnd by name and calls the stored script function.
 */
#include "host/ui/AnimEvents.h"

#include "platform/lua/Glue.h"

namespace velmor {

void AnimEvents::OnCreate() { DefineMethod("animationEnd", [this] { animationEnd(); }); }

void AnimEvents::animationEnd() {
    if (!completeFunc) return;
    platform::lua::LuaFunction fn = std::move(completeFunc);
    // Emptied before the call, so the function can assign a successor.
    completeFunc = {};
    try {
        fn.Call();
    } catch (...) {
        fn.Release();
        throw;
    }
    fn.Release();
}

} // namespace velmor
