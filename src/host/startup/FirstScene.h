#pragma once
// The first scene of every run: the managers' object "GameManager", the status view's
// object "GlobalGenerator", and the entry component Main, which starts the application
// when it is first enabled (during the next frame).
#include "platform/engine/Scene.h"

namespace velmor {

void BuildFirstScene(platform::Scene& scene);

} // namespace velmor
