#pragma once
// Pictures of the scene as the screen would show it.
#include <string>

#include "platform/engine/Engine.h"
#include "platform/io/ImageCodec.h"

namespace velmor::platform {

// Draws the scene now (creating the rendering context on first use). Throws
// std::runtime_error with a clear reason when no context can be made.
Image RenderScene(Engine& engine);
// Draws the scene and writes it as PNG. On failure logs one error line and returns false.
bool Screenshot(Engine& engine, const std::string& path);

// Where a picture a script names goes: an absolute path stays as it is; a relative name lies
// under the persistent data folder, the one folder a game may write to on every device (the
// process's working folder is nothing a game can count on).
std::string PicturePath(const Engine& engine, const std::string& name);
// Screenshot at PicturePath(name); a picture written is logged with its full path.
bool ScreenshotNamed(Engine& engine, const std::string& name);

} // namespace velmor::platform
