#pragma once
#include "host/core/Manager.h"

namespace velmor {

// The sound manager: background music and sound effects.
class SoundManager : public Manager {
public:
    const char* KindName() const override { return "SoundManager"; }
};

} // namespace velmor
