#pragma once
// The resource manager's calls into Lua and its lines for the script-binding logger.
// Calls throw LuaException when the script raises an error; callers decide what then.
#include <string>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/engine/SceneObject.h"
#include "platform/lua/LuaReference.h"

namespace velmor::resource_calls {

// Calls `func` with one argument: the objects as a Lua sequence (none entries are nil).
void CallWithObjects(const platform::lua::LuaFunction& func, const std::vector<platform::AssetPtr>& objects);
// Calls `func` with one object argument, nil when `object` is null or destroyed.
void CallWithObject(const platform::lua::LuaFunction& func, platform::Object* object);
// An asset crosses with a share of its ownership: a script (or an image it gives the asset
// to) keeps it alive after a non-thorough unload drops the bundle's share.
void CallWithObject(const platform::lua::LuaFunction& func, const platform::AssetPtr& asset);

// Adds a script component to `object`, registers `luaTable` on it and sets its bundle
// name (AbName) to `abName`, as the application's wiring does it (nothing without one).
void AttachScriptComponent(platform::SceneObject& object, const platform::lua::LuaTable& luaTable,
                           const std::string& abName);

// The script-binding logger (the Lua state's logger when the Lua manager has one).
void BindingLogInfo(const std::string& line);
void BindingLogError(const std::string& line);

} // namespace velmor::resource_calls
