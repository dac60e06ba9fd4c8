#pragma once
// The UI layer's per-engine state (Engine::Service<UIUpdates>()): the enabled canvases, the
// graphics waiting for a mesh rebuild, and the shared default material. Its Update runs once
// per frame after the late per-frame step (Engine::HookPoint::AfterLateUpdate), and before
// every picture and hit test; with nothing dirty it costs a few comparisons.
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Object.h"
#include "platform/render/Material.h"

namespace velmor::platform {

class Canvas;
class Graphic;

class UIUpdates {
public:
    explicit UIUpdates(Engine& engine);
    ~UIUpdates();
    UIUpdates(const UIUpdates&) = delete;
    UIUpdates& operator=(const UIUpdates&) = delete;

    // Refreshes the enabled canvases (screen size, scale) and rebuilds every dirty graphic.
    void Update();

    void Queue(Graphic& graphic);
    // Drops a graphic that goes away while queued.
    void Forget(Graphic& graphic);
    size_t QueuedCount() const { return m_QueuedCount; }
    void AddCanvas(Canvas& canvas);
    void RemoveCanvas(Canvas& canvas);

    const MaterialPtr& DefaultMaterial() const { return m_DefaultMaterial; }

private:
    Engine& m_Engine;
    Engine::HookId m_Hook = 0;
    // Plain pointers: a graphic leaves the queue when destroyed (Forget), so the queue costs
    // no reference counting per dirty graphic.
    // A graphic destroyed while queued leaves a blank slot (Forget).
    std::vector<Graphic*> m_Dirty;
    size_t m_QueuedCount = 0; // the graphics in m_Dirty
    std::vector<Graphic*> m_Rebuilding;
    size_t m_RebuildAt = 0;
    std::vector<Ref<Canvas>> m_Canvases;
    MaterialPtr m_DefaultMaterial;
};

} // namespace velmor::platform
