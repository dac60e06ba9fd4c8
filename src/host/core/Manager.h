#pragma once
#include "host/core/Base.h"

namespace velmor {

// Base of every manager; its first-enabled and per-frame hooks do nothing.
class Manager : public Base {
public:
    const char* KindName() const override { return "Manager"; }
};

} // namespace velmor
