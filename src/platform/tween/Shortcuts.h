#pragma once
// Tweens of a scene object's placement. Each targets the object: the tween ends quietly
// when the object is destroyed. Default easing (ease-out quadratic), scaled time.
#include <memory>

#include "platform/engine/SceneObject.h"
#include "platform/tween/Tween.h"

namespace velmor::platform {

std::shared_ptr<Tween> LocalMoveX(SceneObject& object, float to, double seconds);
std::shared_ptr<Tween> LocalMoveY(SceneObject& object, float to, double seconds);
std::shared_ptr<Tween> LocalMove(SceneObject& object, Vec3 to, double seconds);
std::shared_ptr<Tween> LocalScale(SceneObject& object, Vec3 to, double seconds);

// From the value at the start to `to`, through any pair of accessors of a vector.
std::shared_ptr<Tween> TweenVec3(Engine& engine, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to,
                                 double seconds);

} // namespace velmor::platform
