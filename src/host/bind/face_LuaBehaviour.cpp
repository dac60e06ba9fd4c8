// The scripts' face of LuaBehaviour: Velmor.LuaBehaviour (base View), members in
// registration order. The two click handlers stay native.
#include "host/core/View.h"
#include "host/scripting/LuaBehaviour.h"
#include "host/bind/Bindings.h"

namespace velmor {

namespace lua = platform::lua;

void BindLuaBehaviour(lua::Registry& r) {
    using platform::SceneObject;
    r.Class<LuaBehaviour, View>("Velmor", "LuaBehaviour")
        .Method("RegisterLuaTable", &LuaBehaviour::RegisterLuaTable)
        .Method("AddClick",
                lua::Overloads(
                    // (object, function, table): the listener calls function(table, object)
                    [](LuaBehaviour& b, SceneObject* go, lua::LuaFunction fn, lua::LuaTable table) {
                        b.AddClick(go, std::move(fn), std::move(table));
                    },
                    // (object, function): the listener calls function(object)
                    [](LuaBehaviour& b, SceneObject* go, lua::LuaFunction fn) { b.AddClick(go, std::move(fn)); }))
        .Method("RemoveClick", &LuaBehaviour::RemoveClick)
        .Method("ClearClick", &LuaBehaviour::ClearClick)
        .Method("RegisterAbName", &LuaBehaviour::RegisterAbName)
        .Property("AbName", [](LuaBehaviour& b) { return b.AbName(); },
                  [](LuaBehaviour& b, const std::string& name) { b.SetAbName(name); });
}

} // namespace velmor
