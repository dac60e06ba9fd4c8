#pragma once
// Pointer input as scripts and tests give it, in screen pixels (origin at the bottom left).
// Each call adds a gesture to the engine's event system: it starts at the next input step
// (after the gestures already given for the same pointer) and runs over the frames it says.
#include "platform/engine/Engine.h"
#include "platform/input/EventSystem.h"

namespace velmor::platform::input {

// Press and release in one input step: down, up and click.
void Tap(Engine& engine, Vec2 at, int pointerId = 0);
void Press(Engine& engine, Vec2 at, int pointerId = 0);
void Move(Engine& engine, Vec2 to, int pointerId = 0);
void Release(Engine& engine, Vec2 at, int pointerId = 0);
// Press at `from`, then one move per frame along the straight line for `frames` frames
// (at least 1), the release at `to` in the last of them.
void Drag(Engine& engine, Vec2 from, Vec2 to, int frames, int pointerId = 0);
// Press, then release at the first input step at least `seconds` of engine time later.
void Hold(Engine& engine, Vec2 at, double seconds, int pointerId = 0);
// A tap aimed at the object itself (no hit test), at its rectangle's centre on screen.
void TapObject(Engine& engine, SceneObject& object, int pointerId = 0);
// A hold aimed at the object itself, at its rectangle's centre on screen.
void HoldObject(Engine& engine, SceneObject& object, double seconds, int pointerId = 0);
// A scroll (wheel) step over what lies at `at`.
void Scroll(Engine& engine, Vec2 at, Vec2 delta);

// The centre of the object's UI rectangle in screen pixels (its world position when it has
// no rectangle).
Vec2 ScreenCentre(SceneObject& object);

} // namespace velmor::platform::input
