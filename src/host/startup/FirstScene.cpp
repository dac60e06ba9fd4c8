/*
 * Creates three named scene objects and gives only the last one a component.
 */
#include "host/startup/FirstScene.h"

#include "host/core/Main.h"

namespace velmor {

void BuildFirstScene(platform::Scene& scene) {
    scene.CreateObject("GameManager");
    scene.CreateObject("GlobalGenerator");
    scene.CreateObject("Main")->AddComponent<Main>();
}

} // namespace velmor
