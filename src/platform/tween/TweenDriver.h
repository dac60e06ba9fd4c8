#pragma once
// The engine service that plays tweens and sequences: one per engine
// (engine.Service<TweenDriver>()), advancing every playing animation once per frame after
// the components' per-frame hooks (OnUpdate) and before waiting routines resume (see
// docs/engine.md). An animation that throws (a setter or callback failing) is logged as an
// exception entry and killed; the others go on.
#include <memory>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/tween/Tween.h"

namespace velmor::platform {

class TweenDriver {
public:
    explicit TweenDriver(Engine& engine);
    ~TweenDriver();
    TweenDriver(const TweenDriver&) = delete;
    TweenDriver& operator=(const TweenDriver&) = delete;

    void Add(std::shared_ptr<Animation> animation);
    // Kills every animation whose target is `target` (complete: jump to the end first).
    // Returns how many were killed.
    int KillTweensOf(const Object* target, bool complete = false);
    size_t PlayingCount() const;

    // One frame; the engine calls it, tests and benchmarks may too.
    void Update();

private:
    Engine& m_Engine;
    Engine::HookId m_Hook;
    std::vector<std::shared_ptr<Animation>> m_Animations;
    std::vector<std::shared_ptr<Animation>> m_Added; // added during Update
    bool m_Updating = false;
};

} // namespace velmor::platform
