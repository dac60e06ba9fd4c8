#include "host/resources/PanelManager.h"

#include <algorithm>
#include <cctype>

#include "host/resources/ResourceManager.h"
#include "host/resources/ResourceScriptCalls.h"
#include "host/core/ScriptHost.h"
#include "host/core/Util.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/ui/UIRectangle.h"
#include "platform/engine/TextCase.h"

namespace velmor {

using platform::Ref;
using platform::SceneObject;


void PanelManager::CreatePanel(const std::string& name, SceneObject* parent, LuaTable luaTable, LuaFunction func) {
    // For "Shop" the template is "ShopPanel" and the bundle "shop.bndl"; only the bundle name is
    // lower-cased.
    std::string assetName = name + "Panel";
    std::string abName = platform::ToLower(name) + ".bndl";
    if (auto it = panelList.find(name); it != panelList.end()) {
        // An open panel ends the request here: nothing is loaded and func is not called.
        if (it->second) return;
        panelList.erase(it); // destroyed by other means: closed
    }
    ResourceManager* resources = ResManager();
    if (!resources) return;
    // The callback may run after this manager is gone, so it holds a Ref and tests it instead of
    // capturing a bare pointer.
    Ref<PanelManager> self(this);
    Ref<SceneObject> parentRef(parent);
    resources->LoadPrefab(abName, assetName,
                          [self, name, assetName, parentRef, luaTable, func](const ResourceManager::LoadedObjects& objs) {
                              if (!self || objs.empty()) return;
                              // The third argument is the lower-cased name without the extension,
                              // "shop" and not "shop.bndl"; it becomes the script component's
                              // bundle name.
                              self->Build(name, assetName, platform::ToLower(name), parentRef, luaTable, func, objs[0]);
                          });
}

void PanelManager::Build(const std::string& name, const std::string& assetName, const std::string& abName,
                         const Ref<SceneObject>& parent, const LuaTable& luaTable, const LuaFunction& func,
                         const platform::AssetPtr& first) {
    auto prefab = std::dynamic_pointer_cast<platform::ObjectTemplate>(first);
    if (!prefab || prefab->IsDestroyed()) {
        // Said once here: the callback never runs, and a script waiting on it would wait on.
        Util::LogError("CreatePanel " + name + ": bundle " + abName + ".bndl has no template " + assetName);
        return;
    }
    Ref<SceneObject> go(prefab->Instantiate(GetEngine().GetScene()));
    if (!go) return;
    go->SetName(assetName);
    go->SetLayerByName("UI");

    // Re-parenting keeps the local placement; the template's UI layout is written back so
    // the panel keeps it under its new parent (the anchored position is measured from the
    // new parent's rectangle, so writing it moves the panel there).
    platform::Vec2 anchoredPosition{}, sizeDelta{};
    platform::Vec3 localScale = platform::Vec3::One();
    auto* rect = go->GetComponent<platform::UIRectangle>();
    if (rect) {
        anchoredPosition = rect->AnchoredPosition();
        sizeDelta = rect->SizeDelta();
        localScale = go->LocalScale();
    }
    go->SetParent(parent.Get(), false);
    if (rect) {
        rect->SetSizeDelta(sizeDelta);
        rect->SetAnchoredPosition(anchoredPosition);
        go->SetLocalScale(localScale);
    }

    resource_calls::AttachScriptComponent(*go, luaTable, abName);
    if (!go) return; // the table's Awake destroyed it
    panelList[name] = go;
    if (func.IsLive()) resource_calls::CallWithObject(func, go.Get());
    ScriptLogger().Warning("CreatePanel::>> " + name + " " + prefab->ToString());
}

void PanelManager::ClosePanel(const std::string& name) {
    auto it = panelList.find(name);
    if (it == panelList.end()) return;
    // The Ref is copied out first, because erasing the entry destroys the one in the map.
    Ref<SceneObject> panel = it->second;
    panelList.erase(it);
    if (panel) GetEngine().GetScene().Destroy(panel.Get());
}

void PanelManager::ClearPanels() {
    // Entries whose object is already gone are skipped here and dropped by the clear below.
    for (auto& [name, panel] : panelList)
        if (panel) GetEngine().GetScene().Destroy(panel.Get());
    panelList.clear();
}

} // namespace velmor
