#pragma once
// A clickable UI control. Clicks come from input events (the headless player posts them
// when a script or a test clicks an object); listeners run in the order they were added.
#include <functional>
#include <vector>

#include "platform/engine/Component.h"

namespace velmor::platform {

class Button : public Component {
public:
    using Listener = std::function<void()>;
    using ListenerId = int;

    const char* KindName() const override { return "Button"; }

    bool interactable = true;

    ListenerId AddListener(Listener listener);
    void RemoveListener(ListenerId id);
    void RemoveAllListeners() { m_Listeners.clear(); }
    size_t ListenerCount() const { return m_Listeners.size(); }

    // Runs the listeners now when the button is interactable, enabled and active; a
    // listener may add or remove listeners (the change applies to the next click).
    // Returns whether the click was delivered.
    bool Click();

    // Posts a click on the object's button as an input event of the next frame.
    static void PostClick(SceneObject& object);

private:
    struct Slot {
        ListenerId id;
        Listener fn;
    };
    std::vector<Slot> m_Listeners;
    ListenerId m_NextId = 1;
};

} // namespace velmor::platform
