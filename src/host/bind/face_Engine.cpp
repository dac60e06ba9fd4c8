// The engine as scripts see it: the table `Engine` with the frame clock, quitting, lookups,
// and the classes Engine.SceneObject and Engine.Component. See docs/script-engine-api.md.
#include <tuple>

#include "host/core/AppContext.h"
#include "host/scripting/ScriptExit.h"
#include "host/bind/Bindings.h"
#include "platform/engine/Engine.h"
#include "platform/lua/LuaLooper.h"
#include "platform/input/PointerInput.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/UIDump.h"

namespace velmor {

namespace {
using platform::Component;
using platform::SceneObject;
using platform::Vec3;

// Looks the engine up on each call instead of storing it, so the lambdas below need no captures
// and follow whichever context is current. A current AppContext must therefore exist whenever a
// script calls one of them.
platform::Engine& E() { return AppContext::Current().GetEngine(); }

// Flattens a vector into separate x, y and z results, the form that the position and scale getters
// of SceneObject return.
std::tuple<float, float, float> Split(platform::Vec3 v) { return {v.x, v.y, v.z}; }
} // namespace



// Builds the script view in three parts: free functions on the Engine table, then SceneObject,
// then Component with LuaLooper derived from it.
void BindEngineTypes(platform::lua::Registry& r) {
    // These are functions, not fields, so a script writes Engine.Time() and gets the clock's value
    // at that call. Quit takes a double and lets ScriptExitCode turn it into the exit code,
    // passing the script-side name along; with no argument the code is 0. CreateObject without a
    // parent passes null. Click ignores a nil object, whereas Destroy and DestroyImmediate pass
    // their argument to the scene as it is.
    r.Library("", "Engine")
        .StaticMethod("Quit", [](double code) { E().Quit(ScriptExitCode(code, "Engine.Quit")); }, platform::lua::Defaults(0.0))
        .StaticMethod("FrameCount", [] { return E().Time().FrameCount(); })
        .StaticMethod("Time", [] { return E().Time().Time(); })
        .StaticMethod("DeltaTime", [] { return E().Time().FrameTime(); })
        .StaticMethod("UnscaledTime", [] { return E().Time().UnscaledTime(); })
        .StaticMethod("UnscaledDeltaTime", [] { return E().Time().UnscaledFrameTime(); })
        .StaticMethod("RealTime", [] { return E().Time().RealTimeSinceStart(); })
        .StaticMethod("TimeSinceSceneLoad", [] { return E().Time().TimeSinceSceneLoad(); })
        .StaticMethod("GetTimeScale", [] { return E().Time().TimeScale(); })
        .StaticMethod("SetTimeScale", [](double s) { E().Time().SetTimeScale(s); })
        .StaticMethod("GetTargetFrameRate", [] { return E().Time().TargetFrameRate(); })
        .StaticMethod("SetTargetFrameRate", [](int rate) { E().Time().SetTargetFrameRate(rate); })
        .StaticMethod("Platform", [] { return std::string(platform::PlatformName(E().Profile().platform)); })
        .StaticMethod("Find", [](const std::string& name) { return E().GetScene().Find(name); })
        .StaticMethod("CreateObject", [](const std::string& name, SceneObject* parent) { return E().GetScene().CreateObject(name, parent); },
                      platform::lua::Defaults(static_cast<SceneObject*>(nullptr)))
        .StaticMethod("Click", [](SceneObject* o) { if (o) platform::input::TapObject(E(), *o); })
        .StaticMethod("DumpUI", [] { return platform::DumpUI(E()); })
        .StaticMethod("GetSafeArea", [] {
            // The rectangle is fetched once, so the four numbers belong to the same reading. They
            // come back as x, y, width, height, not as two corners.
            platform::Rect a = platform::Canvas::SafeArea(E());
            return std::tuple<float, float, float, float>{a.x, a.y, a.width, a.height};
        })
        .StaticMethod("GetScreenSize", [] {
            // Whole numbers from the device profile; no canvas is consulted.
            return std::tuple<int, int>{E().Profile().device.screenWidth, E().Profile().device.screenHeight};
        })
        .StaticMethod("Destroy", [](SceneObject* o) { E().GetScene().Destroy(o); })
        .StaticMethod("DestroyImmediate", [](SceneObject* o) { E().GetScene().DestroyImmediate(o); })
        .StaticMethod("Screenshot", [](const std::string& path) { return platform::ScreenshotNamed(E(), path); });

    // The two-number overloads fill in z themselves. SetLocalPosition(3, 4) stores (3, 4, 0), so
    // an earlier z is replaced, while SetLocalScale(2, 2) stores (2, 2, 1), since a z of 0 would
    // flatten the object. To keep another z, pass a full vector. SetParent keeps the world
    // placement unless told otherwise, and GetChild hands its index on unshifted, with no
    // adjustment for Lua's habit of counting from 1.
    r.Class<SceneObject>("Engine", "SceneObject")
        .Property("name", &SceneObject::Name, [](SceneObject& o, const std::string& n) { o.SetName(n); })
        .Property("activeSelf", &SceneObject::ActiveSelf, platform::lua::ReadOnly)
        .Property("activeInHierarchy", &SceneObject::ActiveInHierarchy, platform::lua::ReadOnly)
        .Property("layer", &SceneObject::Layer, [](SceneObject& o, int layer) { o.SetLayer(layer); })
        .Property("parent", &SceneObject::Parent, platform::lua::ReadOnly)
        .Property("childCount", [](SceneObject& o) { return static_cast<int>(o.ChildCount()); }, platform::lua::ReadOnly)
        .Method("SetActive", &SceneObject::SetActive)
        .Method("SetLayerByName", &SceneObject::SetLayerByName)
        .Method("SetParent", [](SceneObject& o, SceneObject* parent, bool keepWorld) { o.SetParent(parent, keepWorld); },
                platform::lua::Defaults(true))
        .Method("GetChild", [](SceneObject& o, int index) { return o.Child(static_cast<size_t>(index)); })
        .Method("Find", [](SceneObject& o, const std::string& path) { return o.Find(path); })
        .Method("GetComponent", [](SceneObject& o, const std::string& kind) -> Component* {
            // Returns the first match in index order, passing over empty slots and components
            // already destroyed. The name must equal KindName exactly, case included, so asking
            // for a base class does not find a component of a derived kind.
            for (size_t i = 0; i < o.ComponentCount(); ++i)
                if (Component* c = o.ComponentAt(i); c && !c->IsDestroyed() && kind == c->KindName()) return c;
            // No match is a null result, not an error, so callers have to test for it.
            return nullptr;
        })
        .Method("GetLocalPosition", [](SceneObject& o) { return Split(o.LocalPosition()); })
        .Method("SetLocalPosition", platform::lua::Overloads(
                    [](SceneObject& o, Vec3 p) { o.SetLocalPosition(p); },
                    [](SceneObject& o, float x, float y) { o.SetLocalPosition({x, y, 0}); }))
        .Method("GetPosition", [](SceneObject& o) { return Split(o.Position()); })
        .Method("SetPosition", platform::lua::Overloads(
                    [](SceneObject& o, Vec3 p) { o.SetPosition(p); },
                    [](SceneObject& o, float x, float y) { o.SetPosition({x, y, 0}); }))
        .Method("GetLocalScale", [](SceneObject& o) { return Split(o.LocalScale()); })
        .Method("SetLocalScale", platform::lua::Overloads(
                    [](SceneObject& o, Vec3 s) { o.SetLocalScale(s); },
                    [](SceneObject& o, float x, float y) { o.SetLocalScale({x, y, 1}); }));

    // name is the owning object's name, not the component's kind, so two components on one object
    // report the same name. sceneObject gives the address of the owner itself, not a copy.
    r.Class<Component>("Engine", "Component")
        .Property("enabled", &Component::Enabled, [](Component& c, bool on) { c.SetEnabled(on); })
        .Property("sceneObject", [](Component& c) { return &c.Owner(); }, platform::lua::ReadOnly)
        .Property("name", [](Component& c) { return c.Owner().Name(); }, platform::lua::ReadOnly);
    // Adds no members of its own; registering it gives the type a name and its Component base.
    r.Class<platform::lua::LuaLooper, Component>("Engine", "LuaLooper");
}

} // namespace velmor
