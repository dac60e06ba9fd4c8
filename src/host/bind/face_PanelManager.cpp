// The scripts' face of PanelManager: Velmor.PanelManager (base Manager).
// CreatePanel(name, parent, table [, function = none]).
#include "host/core/Manager.h"
#include "host/resources/PanelManager.h"
#include "host/bind/Bindings.h"

namespace velmor {

namespace lua = platform::lua;

void BindPanelManager(lua::Registry& r) {
    r.Class<PanelManager, Manager>("Velmor", "PanelManager")
        .Method("CreatePanel", &PanelManager::CreatePanel, lua::Defaults(lua::LuaFunction{}))
        .Method("ClosePanel", &PanelManager::ClosePanel)
        .Method("ClearPanels", &PanelManager::ClearPanels);
}

} // namespace velmor
