#pragma once
// ClipPlayer: a minimal animation player that only keeps time. A clip has a length and named
// events at set times; as the clip plays (scaled frame time, in the per-frame step), each
// event whose time is passed calls the method of that name (DefineMethod) on every
// component of the object that defines it. An event at the clip's length fires in the frame
// the clip ends. Playing another clip replaces the one playing.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace velmor::platform {

struct AnimationClip {
    struct Event {
        double time = 0;
        std::string function;
    };
    std::string name;
    double length = 0;
    std::vector<Event> events;
};

class ClipPlayer : public Component {
public:
    const char* KindName() const override { return "ClipPlayer"; }

    void Play(AnimationClip clip);
    void Stop();
    bool IsPlaying() const { return m_Playing; }
    double PlayTime() const { return m_Time; }

protected:
    void OnUpdate() override;

private:
    AnimationClip m_Clip;
    double m_Time = 0;
    size_t m_NextEvent = 0;
    bool m_Playing = false;
    uint64_t m_Generation = 0;
};

} // namespace velmor::platform
