#pragma once
// A text picture of the UI for tests that would rather read than look: one line per object
// of every root canvas's tree (inactive ones too), canvases in drawing order:
//   <path> active=<true|false> rect=<x>,<y>,<w>,<h> [<graphic kind> [text="..."] [sprite=<name>]]
// The rectangle is the object's rectangle on the screen in whole pixels (origin bottom-left).
#include <functional>
#include <string>

#include "platform/engine/Engine.h"

namespace velmor::platform {

class Canvas;

std::string DumpUI(Engine& engine);

// What a dump line says of one object after its path: "active=... rect=... [graphics]".
std::string DescribeUIObject(SceneObject& object, const Canvas& canvas);
// Every object the dump shows, in its order, with its depth below its canvas (0: the
// canvas's own object); brings the UI up to date first.
void ForEachUIObject(Engine& engine, const std::function<void(SceneObject&, const Canvas&, int depth)>& visit);

} // namespace velmor::platform
