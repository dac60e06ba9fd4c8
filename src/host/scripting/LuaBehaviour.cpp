#include "host/scripting/LuaBehaviour.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <fmt/format.h>

#include "host/core/ScriptErrors.h"
#include "host/core/ScriptHost.h"
#include "host/core/Util.h"
#include "host/resources/ResourceManager.h"
#include "host/scripting/LuaManager.h"
#include "platform/engine/Engine.h"
#include "platform/lua/Errors.h"
#include "platform/lua/Glue.h"
#include "platform/lua/LuaLooper.h"
#include "platform/engine/TextCase.h"

namespace velmor {

using platform::Button;
using platform::Ref;
using platform::SceneObject;

namespace {
// The engine does not guard the disable and destroy hooks, and a throw out of them would
// leave the component half destroyed: their failures become exception entries of the
// engine log here, and the hook goes on.
template <class Fn>
void Reported(platform::Engine& engine, Fn&& fn) {
    try {
        fn();
    } catch (const platform::lua::LuaException& e) {
        ReportScriptError(platform::LogType::Exception, e.Message(), e.Traceback());
    } catch (const std::exception& e) {
        engine.Log().Exception(e.what(), "");
    }
}
} // namespace

void LuaBehaviour::OnCreate() {
    // Reachable by name, as a button wired to this component's handler would call it.
    DefineMethod("OnClick", [this] { OnClick(); });
}

void LuaBehaviour::Attach(SceneObject& object, const LuaTable& table, const std::string& abName) {
    platform::Ref<LuaBehaviour> behaviour(object.AddComponent<LuaBehaviour>());
    if (!behaviour) return;
    behaviour->RegisterLuaTable(table);
    // The table's Awake may have destroyed the object already.
    if (behaviour) behaviour->SetAbName(abName);
}

void LuaBehaviour::RegisterLuaTable(LuaTable table) {
    luaTable = std::move(table);
    if (!luaTable.IsLive()) return;
    if (LuaFunction awake = luaTable.GetFunction("Awake"); awake.IsLive()) awake.Call(luaTable, &Owner());
    // Awake may have destroyed this component (and released the table): nothing then.
    mUpdateFunc = luaTable.GetFunction("Update");
    mFixedUpdateFunc = luaTable.GetFunction("FixedUpdate");
    mLateUpdateFunc = luaTable.GetFunction("LateUpdate");
}

void LuaBehaviour::CallTable(const char* name) {
    if (!luaTable.IsLive()) return;
    if (LuaFunction fn = luaTable.GetFunction(name); fn.IsLive()) fn.Call(luaTable);
}

// --- first enabled, disabled ---------------------------------------------------------------

void LuaBehaviour::OnStart() {
    CallTable("Start");
    AddUpdate();
}

void LuaBehaviour::OnDisable() {
    Reported(GetEngine(), [this] { RemoveUpdate(); });
}

void LuaBehaviour::AddUpdate() {
    if (!luaTable.IsLive()) return;
    velmor::LuaManager* manager = LuaManager();
    platform::lua::LuaLooper* looper = manager ? manager->GetLuaLooper() : nullptr;
    if (!looper) return;
    // BeatEvent::Add skips functions that are not live.
    looper->UpdateEvent().Add(mUpdateFunc, luaTable);
    looper->LateUpdateEvent().Add(mLateUpdateFunc, luaTable);
    looper->FixedUpdateEvent().Add(mFixedUpdateFunc, luaTable);
}

void LuaBehaviour::RemoveUpdate() {
    if (!luaTable.IsLive()) return;
    velmor::LuaManager* manager = LuaManager();
    platform::lua::LuaLooper* looper = manager ? manager->GetLuaLooper() : nullptr;
    if (!looper) return;
    if (mUpdateFunc.IsLive()) looper->UpdateEvent().Remove(mUpdateFunc, luaTable);
    if (mLateUpdateFunc.IsLive()) looper->LateUpdateEvent().Remove(mLateUpdateFunc, luaTable);
    if (mFixedUpdateFunc.IsLive()) looper->FixedUpdateEvent().Remove(mFixedUpdateFunc, luaTable);
}

// --- clicks -----------------------------------------------------------------------------------

void LuaBehaviour::AddClick(SceneObject* go, LuaFunction luafunc, LuaTable table) {
    if (!go || go->IsDestroyed() || !luafunc.IsLive()) return;
    Ref<SceneObject> object(go);
    AddClickListener(go, luafunc, [luafunc, table, object]() mutable {
        if (luafunc.IsLive()) luafunc.Call(table, object.Get());
    });
}

void LuaBehaviour::AddClick(SceneObject* go, LuaFunction luafunc) {
    if (!go || go->IsDestroyed() || !luafunc.IsLive()) return;
    Ref<SceneObject> object(go);
    // Call runs the runtime's call sequence: begin, push the object, call, end.
    AddClickListener(go, luafunc, [luafunc, object]() mutable {
        if (luafunc.IsLive()) luafunc.Call(object.Get());
    });
}

void LuaBehaviour::AddClickListener(SceneObject* go, LuaFunction luafunc, std::function<void()> listener) {
    Button* button = go->GetComponent<Button>();
    if (!button) {
        Util::LogWarning("LuaBehaviour.AddClick: " + go->Name() + " has no button");
        return;
    }
    ClickEntry& entry = buttons[go->InstanceId()];
    if (entry.button.Get() != button) {
        // The object's button was replaced: listener ids belong to the button they came from.
        if (Button* old = entry.button.Get())
            for (auto id : entry.listeners) old->RemoveListener(id);
        entry.listeners.clear();
        entry.button = Ref<Button>(button);
    }
    entry.function = std::move(luafunc);
    entry.listeners.push_back(button->AddListener(std::move(listener)));
}

void LuaBehaviour::Detach(ClickEntry& entry) {
    entry.function.Release();
    if (Button* button = entry.button.Get())
        for (auto id : entry.listeners) button->RemoveListener(id);
    entry.listeners.clear();
}

void LuaBehaviour::RemoveClick(SceneObject* go) {
    if (!go) return;
    auto it = buttons.find(go->InstanceId());
    if (it == buttons.end()) return;
    // Detaching destroys the listeners (and their copies of the handles) only after the
    // entry is out of the map, so a listener may remove its own click while it runs.
    ClickEntry entry = std::move(it->second);
    buttons.erase(it);
    Detach(entry);
}

void LuaBehaviour::ClearClick() {
    std::map<int64_t, ClickEntry> all;
    all.swap(buttons);
    for (auto& [id, entry] : all) Detach(entry);
}

LuaBehaviour::LuaFunction LuaBehaviour::ClickFunction(SceneObject* go) const {
    if (!go) return {};
    auto it = buttons.find(go->InstanceId());
    return it == buttons.end() ? LuaFunction{} : it->second.function;
}

void LuaBehaviour::OnClick() { CallTable("OnClick"); }

void LuaBehaviour::OnClickEvent(SceneObject*) { CallTable("OnClick"); }

// --- bundle references ----------------------------------------------------------------------

void LuaBehaviour::RegisterAbName(const std::string& abName, int32_t add) {
    std::string name = platform::ToLower(abName);
    int32_t& count = abRef[name];
    count += add;
    Util::Log("RegisterAbName: " + name + ".bndl RefrencedCount: " + std::to_string(count));
}

void LuaBehaviour::GiveBackBundles() {
    std::map<std::string, int32_t> held;
    held.swap(abRef);
    for (const auto& [name, count] : held) {
        fmt::print("{}{}\n", name, count);
        std::fflush(stdout);
        Util::Log("enumerator.Current.Key: " + name + ", enumerator.Current.Value: " + std::to_string(count));
        if (ResourceManager* resources = ResManager()) resources->UnloadAssetBundle(name + ".bndl", true, count);
    }
}

// --- destruction ----------------------------------------------------------------------------

void LuaBehaviour::OnDestroy() {
    // A failing OnDestroy of the script keeps nothing: the references are released and
    // the bundles given back all the same.
    Reported(GetEngine(), [this] { CallTable("OnDestroy"); });
    mFixedUpdateFunc.Release();
    mUpdateFunc.Release();
    mLateUpdateFunc.Release();
    luaTable.Release();
    ClearClick();
    GiveBackBundles();
    Reported(GetEngine(), [] { Util::ClearMemory(); });
    StopAllRoutines();
    ScriptLogger().Info("~" + Owner().Name() + " was destroy!");
}

} // namespace velmor
