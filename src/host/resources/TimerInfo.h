#pragma once
// Timer entries and the interface their targets implement (see TimerManager).
#include <cstdint>
#include <string>

#include "platform/engine/Object.h"

namespace velmor {

// What a timer entry advances: TimerUpdate is called once per run of the timer manager.
class ITimerBehaviour {
public:
    virtual ~ITimerBehaviour() = default;
    virtual void TimerUpdate() = 0;
};

// One timer entry. `stop` pauses it (skipped, kept); `delete` marks it for removal at the
// end of the next run; neither is cleared by the manager. A target that is gone, or does
// not implement ITimerBehaviour, is skipped and its tick does not advance.
class TimerInfo {
public:
    TimerInfo(std::string name, platform::Object* timerTarget) : target(timerTarget), className(std::move(name)) {}

    int64_t tick = 0;
    bool stop = false;
    bool delete_ = false; // `delete`
    platform::Ref<platform::Object> target;
    std::string className; // a label; not read by the manager
};

} // namespace velmor
