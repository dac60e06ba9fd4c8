#pragma once
// LuaBehaviour: lets a Lua table act as the behaviour of a scene object (typically a UI
// panel). It forwards the object's life events to the table's functions, runs the table's
// per-frame functions through the Lua looper's beat events, wires button clicks to Lua
// functions, and counts the bundle references the object's scripts hold so that
// destroying the object gives them back to the resource manager.
//
// Calls into the table pass the table first, as a Lua method call would:
//   "Awake"(table, object)   when the table is registered
//   "Start"(table)           when the component is first enabled (once)
//   "Update", "LateUpdate", "FixedUpdate"  each frame / late step / fixed step, through the
//                            looper, with the table as self; attached once, after "Start",
//                            and detached when the component is disabled (not re-attached)
//   "OnClick"(table)         from the two click handlers
//   "OnDestroy"(table)       when the component is destroyed
//   "OnPointerDown"(table, eventData) and the other pointer and selection handlers
//                            (OnPointerEnter, OnPointerExit, OnPointerUp, OnPointerClick,
//                            OnInitializePotentialDrag, OnBeginDrag, OnDrag, OnEndDrag,
//                            OnScroll, OnSelect, OnDeselect, OnUpdateSelected): the component
//                            takes an event kind only while its table defines the function,
//                            so other kinds go on up the hierarchy
// A call is made only when its table or function is live; otherwise it is skipped. Lua
// errors reach the caller of the step as LuaException. Main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/core/View.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/EventHandlers.h"
#include "platform/lua/LuaReference.h"
#include "platform/ui/Button.h"

namespace velmor {

class LuaBehaviour : public View,
                     public platform::PointerEnterHandler, public platform::PointerExitHandler,
                     public platform::PointerDownHandler, public platform::PointerUpHandler,
                     public platform::PointerClickHandler, public platform::InitializePotentialDragHandler,
                     public platform::BeginDragHandler, public platform::DragHandler,
                     public platform::EndDragHandler, public platform::ScrollHandler,
                     public platform::SelectHandler, public platform::DeselectHandler,
                     public platform::UpdateSelectedHandler {
public:
    using LuaTable = platform::lua::LuaTable;
    using LuaFunction = platform::lua::LuaFunction;

    const char* KindName() const override { return "LuaBehaviour"; }

    // Stores the table (live or not). A live table gets "Awake"(table, object), then its
    // "Update", "FixedUpdate" and "LateUpdate" are looked up, in that order (none when
    // missing). Registered after the first enabling, the table gets no "Start" and no
    // per-frame calls.
    void RegisterLuaTable(LuaTable table);
    // Adds a LuaBehaviour to `object`, registers `table` on it, then sets its bundle name
    // (unless the table's Awake destroyed the object). The templates' script component.
    static void Attach(platform::SceneObject& object, const LuaTable& table, const std::string& abName);

    // Stores `luafunc` as the click function of `go` (replacing an earlier one) and adds a
    // listener to the click event of its button that calls luafunc(table, go). Nothing
    // happens when `go` is none or `luafunc` is not live. A listener added earlier for the
    // same object stays attached (and keeps its own function) until RemoveClick or ClearClick.
    // An object without a button stores nothing and logs a warning.
    void AddClick(platform::SceneObject* go, LuaFunction luafunc, LuaTable table);
    // The same; the listener calls luafunc(go).
    void AddClick(platform::SceneObject* go, LuaFunction luafunc);
    // Releases the object's stored function and detaches the listeners this component
    // added to its button. Nothing happens for none or an object without a stored function.
    void RemoveClick(platform::SceneObject* go);
    // RemoveClick for every stored object: each live function released, the map emptied.
    void ClearClick();

    // Adds `add` (may be negative) to the count of the bundle name, lower-cased; the count
    // stays in the map whatever its value and is given back at destruction as
    // UnloadAssetBundle(name + ".bndl", true, count).
    void RegisterAbName(const std::string& abName, int32_t add);

    // The bundle the object came from, as the panel manager or the UI template loader set it.
    const std::string& AbName() const { return m_abName; }
    void SetAbName(std::string abName) { m_abName = std::move(abName); }

    // --- state (read by tests; owned here) -----------------------------------------------
    const LuaTable& Table() const { return luaTable; }
    const std::map<std::string, int32_t>& BundleReferences() const { return abRef; }
    // The stored click function of `go`, or none.
    LuaFunction ClickFunction(platform::SceneObject* go) const;
    size_t ClickCount() const { return buttons.size(); }
    bool HasUpdateFunctions() const { return mUpdateFunc.IsLive() || mLateUpdateFunc.IsLive() || mFixedUpdateFunc.IsLive(); }

    // --- pointer events (LuaBehaviourEvents.cpp) ----------------------------------------
    bool Handles(platform::EventKind kind) const override;
    void OnPointerEnter(platform::PointerEventData& d) override;
    void OnPointerExit(platform::PointerEventData& d) override;
    void OnPointerDown(platform::PointerEventData& d) override;
    void OnPointerUp(platform::PointerEventData& d) override;
    void OnPointerClick(platform::PointerEventData& d) override;
    void OnInitializePotentialDrag(platform::PointerEventData& d) override;
    void OnBeginDrag(platform::PointerEventData& d) override;
    void OnDrag(platform::PointerEventData& d) override;
    void OnEndDrag(platform::PointerEventData& d) override;
    void OnScroll(platform::PointerEventData& d) override;
    void OnSelect(platform::BaseEventData& d) override;
    void OnDeselect(platform::BaseEventData& d) override;
    void OnUpdateSelected(platform::BaseEventData& d) override;

protected:
    void OnCreate() override;
    void OnStart() override;
    // Never throw: a Lua error inside (the table's "OnDestroy", say) is written to the
    // engine log as an exception entry, and destruction still releases every reference and
    // gives back the bundle references.
    void OnDisable() override;
    void OnDestroy() override;

    // Both call the table's "OnClick"(table). Not called by the host; the engine reaches
    // the first by name ("OnClick", Component::Invoke).
    void OnClick();
    void OnClickEvent(platform::SceneObject* go);

private:
    // One object whose click this component handles.
    struct ClickEntry {
        platform::Ref<platform::Button> button;
        LuaFunction function;
        std::vector<platform::Button::ListenerId> listeners;
    };

    void AddClickListener(platform::SceneObject* go, LuaFunction luafunc, std::function<void()> listener);
    void Detach(ClickEntry& entry);
    void CallTable(const char* name);
    void AddUpdate();
    void RemoveUpdate();
    void GiveBackBundles();

    // Keyed by the object's instance id (never reused), so a destroyed object's entry
    // cannot be mistaken for a new object's.
    std::map<int64_t, ClickEntry> buttons;
    std::map<std::string, int32_t> abRef;
    LuaTable luaTable;
    LuaFunction mFixedUpdateFunc;
    LuaFunction mUpdateFunc;
    LuaFunction mLateUpdateFunc;
    std::string m_abName;
};

} // namespace velmor
