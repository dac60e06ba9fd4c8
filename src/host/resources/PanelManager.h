#pragma once
// The panel manager: builds the scripts' UI panels from templates stored in bundles of
// their own, each with a script component bound to the script's table, and keeps the
// built panels by name.
//
// A panel called N comes from template N + "Panel" in bundle lower(N) + ".bndl"; the
// built object is named N + "Panel", put on the "UI" layer and keyed N in panelList; its
// script component's bundle name (AbName) is lower(N).
//
// References: each CreatePanel request takes one reference on the panel's bundle (an
// asset request). The panel manager gives none back itself: destroying a panel destroys
// its script component, which gives back what the scripts registered on it
// (LuaBehaviour::RegisterAbName). Main thread only.
#include <map>
#include <string>

#include "host/core/Manager.h"
#include "platform/assets/Asset.h"
#include "platform/engine/SceneObject.h"
#include "platform/lua/LuaReference.h"

namespace velmor {

class PanelManager : public Manager {
public:
    using LuaTable = platform::lua::LuaTable;
    using LuaFunction = platform::lua::LuaFunction;

    const char* KindName() const override { return "PanelManager"; }

    // Asks the resource manager for the template; the panel is built when it arrives
    // (placed under `parent` keeping its local placement and its template's UI layout),
    // stored under `name` (replacing an earlier entry) and handed to `func`, which is not
    // released. Nothing is asked for while `name` is open. A template that cannot be loaded
    // builds nothing and calls nothing. Errors raised by the table's Awake or by `func`
    // are logged by the resource manager, whose serving routine runs the build.
    void CreatePanel(const std::string& name, platform::SceneObject* parent, LuaTable luaTable, LuaFunction func = {});
    // Removes the entry and destroys its object (at the end of the frame); nothing for a
    // name that is not open.
    void ClosePanel(const std::string& name);
    // Destroys every panel in the list, then empties it.
    void ClearPanels();

    // --- state (read by tests; owned here) -----------------------------------------------
    // Panels built so far by the name the script gave (case kept). An entry whose object
    // has been destroyed by other means counts as closed.
    std::map<std::string, platform::Ref<platform::SceneObject>> panelList;

private:
    void Build(const std::string& name, const std::string& assetName, const std::string& abName,
               const platform::Ref<platform::SceneObject>& parent, const LuaTable& luaTable, const LuaFunction& func,
               const platform::AssetPtr& first);
};

} // namespace velmor
