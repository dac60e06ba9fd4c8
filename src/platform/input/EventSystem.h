#pragma once
// The UI event system: one per engine (engine.Service<EventSystem>()). It turns pointer
// events into handler calls (EventHandlers.h) at one point of the frame: the engine's input
// step (step 3 of Engine.h, after the queued input events), where it also sends
// update-selected to the selected object.
//
// Pointers behave like fingers on a touch screen: a pointer exists from its press to its
// release. At the press it enters the objects under it (outermost first), gets the down
// event and the initialize-potential-drag event; each move updates what it is over (exits
// innermost first, then enters), begins a drag once it has moved more than dragThreshold
// pixels from the press position, and drags with the delta since the previous event; at the
// release it sends up, click (when down and up land on the same handler and no drag took
// the press), end drag, then exits everything it was over.
//
// Hit test: the raycaster lists candidates front-most first (graphics with the raycast flag
// on active canvases); the first one that every hit filter on its object and its ancestors
// accepts is the hit. Events aimed at an object (TapObject) skip the hit test.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/ui/EventData.h"

namespace velmor::platform {

class RaycastTargets;

enum class PointerAction { Press, Move, Release, Scroll };
const char* PointerActionName(PointerAction action);

struct PointerEvent {
    PointerAction action = PointerAction::Press;
    int pointerId = 0;
    Vec2 position{};
    Vec2 scrollDelta{};
    // Aimed at this object instead of what lies under `position` (none: hit test).
    Ref<SceneObject> target;
    // Aimed at the object at this slash path from a root ("Canvas/Shop/Buy"), looked up
    // when the event is delivered (recordings name their targets this way).
    std::string targetPath;
};

// The object at a slash path from a root of the scene, active or not; nullptr when none.
SceneObject* FindByPath(Scene& scene, std::string_view path);

// A series of events on one pointer, each after a number of frames and seconds (scaled
// engine time) counted from the previous step (the first: from when the gesture begins).
struct GestureStep {
    PointerEvent event;
    int afterFrames = 0;
    double afterSeconds = 0;
};
using Gesture = std::vector<GestureStep>;

struct RaycastCandidate {
    SceneObject* object = nullptr;
    const Canvas* canvas = nullptr;
};

class EventSystem {
public:
    explicit EventSystem(Engine& engine);
    ~EventSystem();
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    // Pixels the pointer must move beyond, from its press position, before a drag begins.
    float dragThreshold = 10;
    // Presses on the same handler within this many seconds count up the click count.
    double multiClickTime = 0.3;

    // --- sources ---------------------------------------------------------------------
    // One event, delivered at the next input step.
    void Enqueue(PointerEvent event);
    // Gestures on one pointer run one after another, in the order they were added; those on
    // different pointers run side by side. Empty gestures are ignored.
    void AddGesture(Gesture gesture);
    bool HasPendingGestures() const { return !m_Gestures.empty(); }

    // Every event as it is delivered, with the frame it is delivered in.
    using Recorder = std::function<void(int64_t frame, const PointerEvent&)>;
    void SetRecorder(Recorder recorder) { m_Recorder = std::move(recorder); }

    // Recorded events to deliver at the input step of the frame each is stamped with
    // (frame numbers as Clock::FrameCount counts them), before the gestures of that frame.
    void SetReplay(std::vector<std::pair<int64_t, PointerEvent>> events);
    bool ReplayFinished() const { return m_ReplayNext >= m_Replay.size(); }

    // Delivers one event now (the input step calls it; tests may too).
    void Dispatch(const PointerEvent& event);
    // The input step: due gestures, then update-selected. The engine calls it each frame.
    void Process();

    // --- hit test --------------------------------------------------------------------
    using Raycaster = std::function<std::vector<RaycastCandidate>(Engine&, Vec2)>;
    // Replaces the raycaster; none (the default): the UI layer's graphics (RaycastTargets).
    void SetRaycaster(Raycaster raycaster) { m_Raycaster = std::move(raycaster); }
    // The front-most candidate that every hit filter accepts; invalid when there is none.
    RaycastHit Raycast(Vec2 screenPoint);

    // --- state -----------------------------------------------------------------------
    SceneObject* SelectedObject() const { return m_Selected.Get(); }
    // Deselects the current object (deselect event) and selects `object` (select event).
    void SetSelectedObject(SceneObject* object);
    // The data of a pressed pointer, or nullptr.
    const PointerEventData* Pointer(int pointerId) const;
    bool IsPointerDown(int pointerId) const { return Pointer(pointerId) != nullptr; }

private:
    struct RunningGesture {
        Gesture steps;
        size_t next = 0;
        int64_t anchorFrame = 0;
        double anchorTime = 0;
        bool anchored = false;
    };

    void Press(const PointerEvent& event);
    void Move(PointerEventData& data, const PointerEvent& event);
    void Release(const PointerEvent& event);
    void Scroll(const PointerEvent& event);
    RaycastHit HitFor(const PointerEvent& event);
    void UpdateHover(PointerEventData& data, SceneObject* newEnter);
    void ProcessDrag(PointerEventData& data);
    void RunGestures();

    Engine& m_Engine;
    Engine::HookId m_Hook;
    Raycaster m_Raycaster;
    RaycastTargets* m_Targets = nullptr; // the engine's, found at the first hit test
    Recorder m_Recorder;
    std::vector<std::pair<int64_t, PointerEvent>> m_Replay;
    size_t m_ReplayNext = 0;
    std::map<int, std::unique_ptr<PointerEventData>> m_Pointers;
    std::map<int, std::deque<RunningGesture>> m_Gestures;
    Ref<SceneObject> m_Selected;
    // The last press of each pointer id, for click counting across presses.
    std::map<int, std::pair<Ref<SceneObject>, std::pair<double, int>>> m_LastPress;
};

} // namespace velmor::platform
