/*
 * Gives each test a fresh engine and short ways to fill its scene with rectangles and images.
 * Open() builds the engine, then listens to its log, then makes the canvas, so the scene helpers
 * work from that point on. Node() falls back to that canvas as the parent, and ImageNode() builds
 * on Node(). No frame runs here: a test steps the engine itself before it checks what happens
 * during a frame.
 */
#pragma once
// An engine with a 400 x 300 screen, a screen-overlay canvas at its root and a record of
// its warnings and errors; frames step on the fixed clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/UIRectangle.h"
#include "support/EngineFixture.h"

namespace velmor::test {

class WidgetTest : public ::testing::Test {
protected:
    // Static and free of fixture state, so a test can start a second engine in its own directory.
    // The safe area is the full screen, so no margin shifts a layout.
    static platform::EngineOptions Options(const TempDir& dir, int w, int h) {
        platform::EngineOptions o = TestEngineOptions(dir);
        o.profile.device.screenWidth = w;
        o.profile.device.screenHeight = h;
        o.profile.device.safeArea = {0, 0, float(w), float(h)};
        return o;
    }
    void SetUp() override { Open(400, 300); }
    void Open(int w, int h) {
        engine = std::make_unique<platform::Engine>(Options(dir, w, h));
        engine->Log().SetConsoleEnabled(false);
        engine->Log().AddListener([this](const std::string& m, const std::string&, platform::LogType t) {
            if (t != platform::LogType::Log) logged.push_back(m);
        });
        canvasObject = scene().CreateObject("Canvas");
        canvas = canvasObject->AddComponent<platform::Canvas>();
    }

    platform::Scene& scene() { return engine->GetScene(); }
    // A child with a rectangle of `size` at `position` under `parent` (the canvas when null).
    platform::SceneObject* Node(const std::string& name, platform::SceneObject* parent = nullptr,
                                platform::Vec2 size = {100, 100}, platform::Vec2 position = {0, 0}) {
        platform::SceneObject* o = scene().CreateObject(name, parent ? parent : canvasObject);
        auto* r = o->AddComponent<platform::UIRectangle>();
        r->SetSizeDelta(size);
        r->SetAnchoredPosition(position);
        return o;
    }
    platform::UIImage* ImageNode(const std::string& name, platform::SceneObject* parent = nullptr,
                                 platform::Vec2 size = {100, 100}, platform::Vec2 position = {0, 0}) {
        return Node(name, parent, size, position)->AddComponent<platform::UIImage>();
    }
    // Counts whole-message matches: a message that merely contains the text adds nothing.
    int Count(const std::string& message) const {
        int n = 0;
        for (const auto& m : logged) n += m == message;
        return n;
    }

    // Declared before the engine, so it is destroyed after it.
    TempDir dir;
    std::unique_ptr<platform::Engine> engine;
    platform::SceneObject* canvasObject = nullptr;
    platform::Canvas* canvas = nullptr;
    std::vector<std::string> logged;
};

} // namespace velmor::test
