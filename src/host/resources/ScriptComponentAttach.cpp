#include "host/resources/ResourceScriptCalls.h"

namespace velmor::resource_calls {

void AttachScriptComponent(platform::SceneObject&, const platform::lua::LuaTable&, const std::string&) {}

} // namespace velmor::resource_calls
