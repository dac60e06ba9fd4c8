#pragma once
#include "host/core/Manager.h"

namespace velmor {

// The timer manager, registered as "TimeManager".
class TimerManager : public Manager {
public:
    const char* KindName() const override { return "TimerManager"; }
};

} // namespace velmor
