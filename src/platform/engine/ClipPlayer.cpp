/*
 * Advances a clip's time each frame and calls the methods named by its events. Play and Stop bump
 * a generation counter, which lets OnUpdate notice that an event changed the playback under it.
 */
#include "platform/engine/ClipPlayer.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace velmor::platform {

void ClipPlayer::Play(AnimationClip clip) {
    // Stable, so events with equal times fire in the order given.
    std::stable_sort(clip.events.begin(), clip.events.end(),
                     [](const AnimationClip::Event& a, const AnimationClip::Event& b) { return a.time < b.time; });
    m_Clip = std::move(clip);
    m_Time = 0;
    m_NextEvent = 0;
    m_Playing = true;
    ++m_Generation;
}

void ClipPlayer::Stop() {
    m_Playing = false;
    ++m_Generation;
}

void ClipPlayer::OnUpdate() {
    if (!m_Playing) return;
    // Capped at the length, so an event set later than that does not fire.
    m_Time = std::min(m_Time + GetEngine().Time().FrameTime(), m_Clip.length);
    if (m_Time >= m_Clip.length) m_Playing = false; // before the events: an end event may play again
    // An event that plays or stops a clip ends this walk.
    uint64_t generation = m_Generation;
    while (m_Generation == generation && m_NextEvent < m_Clip.events.size() &&
           m_Clip.events[m_NextEvent].time <= m_Time) {
        // Copied, and the index advanced, before any call, because a called method may replace
        // m_Clip through Play.
        std::string name = m_Clip.events[m_NextEvent++].function;
        SceneObject& o = Owner();
        for (size_t i = 0; i < o.ComponentCount() && m_Generation == generation; ++i)
            if (Component* c = o.ComponentAt(i); c && !c->IsDestroyed()) c->CallMethod(name);
    }
}

} // namespace velmor::platform
