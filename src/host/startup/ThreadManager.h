#pragma once
#include "host/core/Manager.h"

namespace velmor {

// The thread manager: the worker thread and its job queue.
class ThreadManager : public Manager {
public:
    const char* KindName() const override { return "ThreadManager"; }
};

} // namespace velmor
