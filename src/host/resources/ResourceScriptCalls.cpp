/*
 * Turns native objects into Lua arguments, with nil standing in for a null or destroyed one, and
 * makes the call into the script. Attaching a script component is passed on to a function held in
 * the application's wiring state, so this code does not depend on the component's type. The two
 * log calls go to the shared script logger.
 */
#include "host/resources/ResourceScriptCalls.h"

#include "host/core/AppContext.h"
#include "host/core/AppWiring.h"
#include "host/core/ScriptHost.h"
#include "platform/lua/Logger.h"
#include "platform/lua/LuaValue.h"

namespace velmor::resource_calls {

using platform::lua::LuaValue;

void CallWithObjects(const platform::lua::LuaFunction& func, const std::vector<platform::AssetPtr>& objects) {
    LuaValue::Array items;
    items.reserve(objects.size());
    // A nil is pushed rather than skipped, so later objects keep their place: for a, null, b the
    // script still finds b third.
    for (const auto& o : objects) items.push_back(o && !o->IsDestroyed() ? LuaValue::Object(o) : LuaValue());
    platform::lua::LuaFunction f = func;
    f.CallWith({LuaValue::FromArray(std::move(items))});
}

void CallWithObject(const platform::lua::LuaFunction& func, platform::Object* object) {
    platform::lua::LuaFunction f = func;
    f.CallWith({object && !object->IsDestroyed() ? LuaValue::Object(object) : LuaValue()});
}

void CallWithObject(const platform::lua::LuaFunction& func, const platform::AssetPtr& asset) {
    platform::lua::LuaFunction f = func;
    f.CallWith({asset && !asset->IsDestroyed() ? LuaValue::Object(asset) : LuaValue()});
}

void AttachScriptComponent(platform::SceneObject& object, const platform::lua::LuaTable& luaTable,
                           const std::string& abName) {
    if (const auto& attach = AppContext::Current().State<AppWiring>().attachScript) attach(object, luaTable, abName);
}

void BindingLogInfo(const std::string& line) { ScriptLogger().Info(line); }
void BindingLogError(const std::string& line) { ScriptLogger().Error(line); }

} // namespace velmor::resource_calls
