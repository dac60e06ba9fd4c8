#pragma once
// An engine with a small screen and a screen-overlay canvas at its root.
#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIRectangle.h"
#include "support/EngineFixture.h"

namespace velmor::test {

inline platform::EngineOptions ScreenOptions(const TempDir& dir, int width, int height) {
    platform::EngineOptions o = TestEngineOptions(dir);
    o.profile.device.screenWidth = width;
    o.profile.device.screenHeight = height;
    o.profile.device.safeArea = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    return o;
}

class CanvasTest : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<platform::Engine> engine = std::make_unique<platform::Engine>(ScreenOptions(dir, 400, 300));
    platform::Scene& scene() { return engine->GetScene(); }
    platform::SceneObject* canvasObject = scene().CreateObject("Canvas");
    platform::Canvas* canvas = canvasObject->AddComponent<platform::Canvas>();

    // A child object with a rectangle under `parent` (the canvas when null).
    platform::UIRectangle* NewRect(const std::string& name, platform::SceneObject* parent = nullptr) {
        platform::SceneObject* o = scene().CreateObject(name, parent ? parent : canvasObject);
        return o->AddComponent<platform::UIRectangle>();
    }
};

} // namespace velmor::test
