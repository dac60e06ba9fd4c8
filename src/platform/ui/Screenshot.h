#pragma once
// Pictures of the scene as the screen would show it.
#include <string>

#include "platform/engine/Engine.h"
#include "platform/io/Image.h"

namespace velmor::platform {

// Draws the scene now (creating the rendering context on first use). Throws
// std::runtime_error with a clear reason when no context can be made.
Image RenderScene(Engine& engine);
// Draws the scene and writes it as PNG. On failure logs one error line and returns false.
bool Screenshot(Engine& engine, const std::string& path);

} // namespace velmor::platform
