#pragma once
// The runtime's base script, "RuntimeBase.lua", loaded by LuaState::Start. A copy found in
// the search folders or bundles (module "RuntimeBase") is preferred; otherwise the copy
// built into the runtime (RuntimeBase.lua beside this file) is used, so a package need not
// carry it.
//
// It defines, for scripts:
//   event(name [, safe])  an event: ev:Add(func [, self]) -> handle, ev:Remove(func [, self]),
//                         ev:RemoveHandle(handle), ev:Clear(), ev:Count(), and ev(...) calls
//                         each listener as func(self, ...) (or func(...) without self), in
//                         the order added. Adding or removing during a call is safe: the call
//                         runs over the listeners present when it began, skipping any removed
//                         meanwhile. A safe event reports a listener's error (with traceback)
//                         through LuaLogger.LogError and goes on with the next listener.
//   UpdateBeat, LateUpdateBeat, FixedUpdateBeat
//                         the looper's safe beat events (kept if already defined).
//   coroutine.start(f, ...), coroutine.wait(seconds), coroutine.step([frames]),
//   coroutine.stop(co)    script routines (see ScriptRoutines.h).
#include <string_view>

namespace velmor::platform::lua {

inline constexpr std::string_view kBaseScriptModule = "RuntimeBase";

} // namespace velmor::platform::lua
