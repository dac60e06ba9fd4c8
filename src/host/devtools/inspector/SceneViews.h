#pragma once
// What the inspector shows of the scene, built on the main thread: the UI tree with the facts
// of the UI dump (docs/script-engine-api.md#the-ui-dump), one object's components and their
// fields, and the picture of the screen.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/Engine.h"

namespace velmor::devtools {

// Adds what it knows of a component's fields to `fields` (the host adds a script
// component's table, say).
using ComponentDescriber = std::function<void(platform::Component& component, nlohmann::json& fields)>;

// [{"id", "name", "facts", "children": [...]}...]: every canvas's tree, canvases in drawing
// order; "facts" is what a dump line says after the path.
nlohmann::json UITreeJson(platform::Engine& engine);
// {"id", "name", "path", "facts", "components": [{"type", "enabled", "fields": {...}}...]},
// or null when no object of the UI tree has this id.
nlohmann::json UIObjectJson(platform::Engine& engine, int64_t id, const std::vector<ComponentDescriber>& describers);
// The screen as PNG; throws std::runtime_error when nothing can be drawn (no EGL).
std::string ScreenPng(platform::Engine& engine);

} // namespace velmor::devtools
