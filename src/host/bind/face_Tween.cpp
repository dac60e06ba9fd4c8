// The scripts' tweens: the table `Tween` (shortcuts, Tween.To, Tween.Sequence, Tween.Kill),
// the classes Tween.Animation, Tween.Tweener and Tween.Timeline, and the enumeration
// Tween.Ease. See docs/script-engine-api.md.
#include <memory>

#include "host/core/AppContext.h"
#include "host/bind/Bindings.h"
#include "platform/tween/Shortcuts.h"
#include "platform/tween/TweenDriver.h"
#include "platform/ui/Graphic.h"

namespace velmor {

namespace lua = platform::lua;
using platform::Animation;
using platform::Ease;
using platform::SceneObject;
using platform::Sequence;
using platform::Tween;

namespace {
// Looked up on each call and not captured at registration, so a tween is made in the engine of
// whichever context is current when the script runs.
platform::Engine& E() { return AppContext::Current().GetEngine(); }

// Turns a reference back into a shared pointer that joins the existing ownership, so Lua can hold
// the object and chain calls. The object must already be owned by a shared pointer, otherwise
// shared_from_this throws. The cast down is sound because T is the type of the reference itself.
template <class T>
std::shared_ptr<T> Self(T& t) {
    return std::static_pointer_cast<T>(t.shared_from_this());
}

// Shortcuts on a destroyed object (none) give nil.
template <class Fn>
std::shared_ptr<Tween> On(SceneObject* o, Fn&& make) {
    // make runs before On returns, which is why the callers' lambdas may capture their arguments
    // by reference.
    return o ? make(*o) : nullptr;
}
} // namespace

void BindTween(lua::Registry& r) {
    // Entries that start a tween return it as a shared pointer, so a script can go on to set its
    // ease, append it to a timeline or kill it.
    r.Library("", "Tween")
        .StaticMethod("LocalMoveX", [](SceneObject* o, float to, double s) {
            return On(o, [&](SceneObject& x) { return platform::LocalMoveX(x, to, s); });
        })
        .StaticMethod("LocalMoveY", [](SceneObject* o, float to, double s) {
            return On(o, [&](SceneObject& x) { return platform::LocalMoveY(x, to, s); });
        })
        .StaticMethod("LocalMove", [](SceneObject* o, platform::Vec3 to, double s) {
            return On(o, [&](SceneObject& t) { return platform::LocalMove(t, to, s); });
        })
        .Method("Scale", lua::Overloads(
                                   [](SceneObject* o, float to, double s) {
                                       // A single number is spread over the three axes: 2 scales
                                       // to {2, 2, 2}.
                                       return On(o, [&](SceneObject& t) { return platform::LocalScale(t, {to, to, to}, s); });
                                   },
                                   [](SceneObject* o, platform::Vec3 to, double s) {
                                       return On(o, [&](SceneObject& t) { return platform::LocalScale(t, to, s); });
                                   }))
        .StaticMethod("Fade", [](SceneObject* o, float alpha, double s) -> std::shared_ptr<Tween> {
            // The alpha of the object's graphic (an image, a text).
            platform::Graphic* g = o ? o->GetComponent<platform::Graphic>() : nullptr;
            // Nil covers both a destroyed object and one that has no graphic.
            if (!g) return nullptr;
            platform::Ref<platform::Graphic> ref(g);
            // Both functions hold a Ref instead of the raw pointer, since the tween can outlive
            // the graphic. Once it is gone, the getter reports 0 and the setter does nothing.
            auto t = Tween::To(
                E(), [ref] { return ref ? ref->GetColor().a : 0.0f; },
                [ref](float a) {
                    if (!ref) return;
                    // The colour is read afresh at each step and only its alpha replaced, so a
                    // change of red, green or blue made during the fade is kept.
                    platform::Color c = ref->GetColor();
                    c.a = a;
                    ref->SetColor(c);
                },
                alpha, s);
            // Tween::To sees only two functions and cannot tell what they act on, so the graphic
            // is named as the target here.
            t->SetTarget(platform::Ref<platform::Object>(g));
            return t;
        })
        .StaticMethod("To", [](std::function<float()> get, std::function<void(float)> set, float to, double s) {
            return Tween::To(E(), std::move(get), std::move(set), to, s);
        })
        .StaticMethod("Sequence", [] { return Sequence::Create(E()); })
        .StaticMethod("Kill", [](SceneObject* o, bool complete) {
            // Without an object nothing is killed and the count returned is 0.
            return o ? E().Service<platform::TweenDriver>().KillTweensOf(o, complete) : 0;
        }, lua::Defaults(false));

    auto ease = r.Enum<Ease>("Tween", "Ease");
    // Names come from EaseName, so a new ease needs no edit here. The index is cast straight to
    // Ease, which relies on the values running from 0 to kEaseCount - 1 without gaps.
    for (int i = 0; i < platform::kEaseCount; ++i) {
        auto e = static_cast<Ease>(i);
        ease.Value(std::string(platform::EaseName(e)), e);
    }

    // Playback control and state are registered once on this base; Tweener and Timeline name it as
    // theirs. SetUnscaledTime with no argument turns the option on, while Kill with no argument
    // does not complete the animation.
    r.Class<Animation>("Tween", "Animation")
        .Method("Play", &Animation::Play)
        .Method("Pause", &Animation::Pause)
        .Method("Kill", [](Animation& a, bool complete) { a.Kill(complete); }, lua::Defaults(false))
        .Method("SetUnscaledTime", [](Animation& a, bool on) { return Self(a.SetUnscaledTime(on)); }, lua::Defaults(true))
        .Method("OnComplete", [](Animation& a, std::function<void()> fn) { return Self(a.OnComplete(std::move(fn))); })
        .Property("isPlaying", &Animation::IsPlaying)
        .Property("isComplete", &Animation::IsComplete)
        .Property("isActive", &Animation::IsActive)
        .Property("duration", &Animation::Duration)
        .Property("elapsed", &Animation::Elapsed);
    r.Class<Tween, Animation>("Tween", "Tweener")
        .Method("SetEase", [](Tween& t, Ease e) {
            // Self is given t and not SetEase's result, so the script gets the Tween back typed as
            // a Tween.
            t.SetEase(e);
            return Self(t);
        });
    // Each call hands the timeline back, so steps can be chained, as in
    // s:Append(t):AppendInterval(0.5):AppendCallback(f).
    r.Class<Sequence, Animation>("Tween", "Timeline")
        .Method("Append", [](Sequence& s, std::shared_ptr<Tween> t) { return Self(s.Append(t)); })
        .Method("AppendInterval", [](Sequence& s, double seconds) { return Self(s.AppendInterval(seconds)); })
        .Method("AppendCallback", [](Sequence& s, std::function<void()> fn) { return Self(s.AppendCallback(std::move(fn))); });
}

} // namespace velmor
