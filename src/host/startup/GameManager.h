#pragma once
#include "host/core/Manager.h"

namespace velmor {

// The game manager: boots the game and runs the game's services.
class GameManager : public Manager {
public:
    const char* KindName() const override { return "GameManager"; }
};

} // namespace velmor
