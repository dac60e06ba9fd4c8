/*
 * Builds tweens that move or scale a scene object, plus the general vector tween beneath them.
 * LocalMove and LocalScale go through OnObject to TweenVec3 and Tween::Custom, while the
 * single-axis moves use Tween::To. Each object shortcut sets the target after creation, and that
 * is what lets Advance end the tween once the object is gone.
 */
#include "platform/tween/Shortcuts.h"

#include "platform/engine/Engine.h"

namespace velmor::platform {

namespace {
// t is not clamped, so overshooting curves carry through: from 0 to 10 at t = 1.1 gives 11.
Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

// The accessors hold the object by handle: the target check ends the tween before a dead
// object is reached, and the handle keeps the check honest if someone removes the target.
std::shared_ptr<Tween> OnObject(SceneObject& object, std::function<Vec3(SceneObject&)> get,
                                std::function<void(SceneObject&, Vec3)> set, Vec3 to, double seconds) {
    Ref<SceneObject> ref(&object);
    auto t = TweenVec3(
        object.GetEngine(), [ref, get] { return ref ? get(*ref) : Vec3{}; },
        [ref, set](Vec3 v) {
            if (ref) set(*ref, v);
        },
        to, seconds);
    t->SetTarget(Ref<Object>(&object));
    return t;
}

Vec3 GetLocal(SceneObject& o) { return o.LocalPosition(); }
void SetLocal(SceneObject& o, Vec3 v) { o.SetLocalPosition(v); }
} // namespace

std::shared_ptr<Tween> TweenVec3(Engine& engine, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to,
                                 double seconds) {
    return Tween::Custom(
        engine,
        [get = std::move(get), set = std::move(set), to]() -> Tween::Apply {
            // Read when the tween starts, not when it is built, so a tween waiting in a sequence
            // begins from wherever earlier steps left the value.
            Vec3 from = get();
            return [set, from, to](float e) { set(Lerp(from, to, e)); };
        },
        seconds);
}

std::shared_ptr<Tween> LocalMoveX(SceneObject& object, float to, double seconds) {
    Ref<SceneObject> ref(&object);
    auto t = Tween::To(
        object.GetEngine(), [ref] { return ref ? ref->LocalPosition().x : 0.0f; },
        [ref](float x) {
            if (!ref) return;
            // The position is read afresh on each write and only x is replaced, so a LocalMoveY on
            // the same object can run at the same time. LocalMove writes all three components and
            // would overwrite such changes.
            Vec3 p = ref->LocalPosition();
            p.x = x;
            ref->SetLocalPosition(p);
        },
        to, seconds);
    t->SetTarget(Ref<Object>(&object));
    return t;
}

std::shared_ptr<Tween> LocalMoveY(SceneObject& object, float to, double seconds) {
    Ref<SceneObject> ref(&object);
    auto t = Tween::To(
        object.GetEngine(), [ref] { return ref ? ref->LocalPosition().y : 0.0f; },
        [ref](float y) {
            if (!ref) return;
            Vec3 p = ref->LocalPosition();
            p.y = y;
            ref->SetLocalPosition(p);
        },
        to, seconds);
    t->SetTarget(Ref<Object>(&object));
    return t;
}

std::shared_ptr<Tween> LocalMove(SceneObject& object, Vec3 to, double seconds) {
    return OnObject(object, GetLocal, SetLocal, to, seconds);
}

std::shared_ptr<Tween> LocalScale(SceneObject& object, Vec3 to, double seconds) {
    return OnObject(
        object, [](SceneObject& o) { return o.LocalScale(); }, [](SceneObject& o, Vec3 v) { o.SetLocalScale(v); }, to,
        seconds);
}

} // namespace velmor::platform
