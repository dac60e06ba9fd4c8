#include "host/resources/ResourceScriptCalls.h"

#include "host/scripting/LuaBehaviour.h"

namespace velmor::resource_calls {

void AttachScriptComponent(platform::SceneObject& object, const platform::lua::LuaTable& luaTable,
                           const std::string& abName) {
    platform::Ref<LuaBehaviour> behaviour(object.AddComponent<LuaBehaviour>());
    if (!behaviour) return;
    behaviour->RegisterLuaTable(luaTable);
    // The table's Awake may have destroyed the object already.
    if (behaviour) behaviour->SetAbName(abName);
}

} // namespace velmor::resource_calls
