#pragma once
// A text picture of the UI for tests that would rather read than look: one line per object
// of every root canvas's tree (inactive ones too), canvases in drawing order:
//   <path> active=<true|false> rect=<x>,<y>,<w>,<h> [<graphic kind> [text="..."] [sprite=<name>]]
// The rectangle is the object's rectangle on the screen in whole pixels (origin bottom-left).
#include <string>

#include "platform/engine/Engine.h"

namespace velmor::platform {

std::string DumpUI(Engine& engine);

} // namespace velmor::platform
