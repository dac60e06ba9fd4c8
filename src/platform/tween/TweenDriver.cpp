/*
 * Keeps the list of running animations and ticks them from a frame hook. Update walks
 * m_Animations, keeps those still alive and then takes in what was added meanwhile, so an
 * animation created by a callback gets its first tick in the next Update.
 */
#include "platform/tween/TweenDriver.h"

#include <exception>

namespace velmor::platform {

TweenDriver::TweenDriver(Engine& engine) : m_Engine(engine) {
    m_Hook = engine.AddFrameHook(Engine::HookPoint::BeforeRoutines, [this] { Update(); });
}

// The hook captures `this`, so it must not outlive the driver.
TweenDriver::~TweenDriver() { m_Engine.RemoveFrameHook(m_Hook); }

void TweenDriver::Add(std::shared_ptr<Animation> animation) {
    if (!animation) return;
    (m_Updating ? m_Added : m_Animations).push_back(std::move(animation));
}

int TweenDriver::KillTweensOf(const Object* target, bool complete) {
    // Target() is null for an animation without a target, so a null argument would otherwise match
    // all of those.
    if (!target) return 0;
    int killed = 0;
    auto killIn = [&](std::vector<std::shared_ptr<Animation>>& list) {
        for (size_t i = 0; i < list.size(); ++i) {
            auto a = list[i]; // Kill may run callbacks that add animations
            if (a->IsActive() && !a->m_InSequence && a->Target() == target) {
                a->Kill(complete);
                ++killed;
            }
        }
    };
    killIn(m_Animations);
    killIn(m_Added);
    return killed;
}

size_t TweenDriver::PlayingCount() const {
    size_t n = 0;
    for (auto& a : m_Animations) n += a->IsPlaying() && !a->m_InSequence;
    for (auto& a : m_Added) n += a->IsPlaying() && !a->m_InSequence;
    return n;
}

void TweenDriver::Update() {
    m_Updating = true;
    // Both clocks are read once, so animations on the same clock advance to the same time within a
    // frame.
    const double scaled = m_Engine.Time().Time();
    const double unscaled = m_Engine.Time().UnscaledTime();
    size_t kept = 0;
    for (size_t i = 0; i < m_Animations.size(); ++i) {
        std::shared_ptr<Animation> a = std::move(m_Animations[i]);
        bool alive = false;
        // A tween taken over by a sequence counts as not alive and leaves this list; the
        // sequence's step holds its own reference.
        if (!a->m_InSequence) {
            try {
                alive = a->Tick(a->m_Unscaled ? unscaled : scaled);
            } catch (const std::exception& e) {
                m_Engine.Log().Exception(e.what(), "in a tween");
                a->Kill();
            }
        }
        // Closes gaps in place and keeps the order: if the second of three ends, the third moves
        // to slot 1 and the list shrinks to 2.
        if (alive) m_Animations[kept++] = std::move(a);
    }
    m_Animations.resize(kept);
    m_Updating = false;
    for (auto& a : m_Added) m_Animations.push_back(std::move(a));
    m_Added.clear();
}

} // namespace velmor::platform
