#pragma once
// Finding and calling handlers. Header-only, so controls can hand events on without
// linking the event system.
//
// Every function takes a snapshot of the handlers before calling any, and skips those that
// a handler destroyed or disabled in the meantime. A handler that throws (a script error)
// is logged as an exception entry of the engine log, and the others still get the event.
#include <exception>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TracedError.h"
#include "platform/ui/EventHandlers.h"

namespace velmor::platform::events {

template <class H>
H* AsHandler(Component* c) {
    if (!c || c->IsDestroyed() || !c->IsActiveAndEnabled()) return nullptr;
    H* h = dynamic_cast<H*>(c);
    return h && h->Handles(H::kKind) ? h : nullptr;
}

template <class H>
bool HasHandler(const SceneObject* object) {
    if (!object || object->IsDestroyed()) return false;
    for (size_t i = 0; i < object->ComponentCount(); ++i)
        if (AsHandler<H>(object->ComponentAt(i))) return true;
    return false;
}

// Calls every handler of kind H on the object, in component order. Returns whether there
// was one.
template <class H>
bool Execute(SceneObject* object, typename H::DataType& data) {
    if (!object || object->IsDestroyed()) return false;
    std::vector<Ref<Component>> handlers;
    for (size_t i = 0; i < object->ComponentCount(); ++i)
        if (AsHandler<H>(object->ComponentAt(i))) handlers.emplace_back(object->ComponentAt(i));
    for (auto& c : handlers) {
        H* h = AsHandler<H>(c.Get());
        if (!h) continue;
        try {
            h->Deliver(data);
        } catch (const TracedError& e) {
            c->GetEngine().Log().Exception(e.Message(), e.Traceback());
        } catch (const std::exception& e) {
            c->GetEngine().Log().Exception(e.what(), c->ToString());
        }
    }
    return !handlers.empty();
}

// The object itself or its nearest ancestor that handles H, or nullptr.
template <class H>
SceneObject* FindHandler(SceneObject* object) {
    for (SceneObject* o = object; o; o = o->Parent())
        if (HasHandler<H>(o)) return o;
    return nullptr;
}

// Executes H on the first object, walking up from `object`, that handles it. Returns that
// object, or nullptr when none does.
template <class H>
SceneObject* ExecuteHierarchy(SceneObject* object, typename H::DataType& data) {
    SceneObject* target = FindHandler<H>(object);
    if (target) Execute<H>(target, data);
    return target;
}

// Hands the event on: every ancestor of `object`, from its parent up to the root, gets it
// on each of its handlers of H (not only the nearest one).
template <class H>
void ExecuteOnAncestors(SceneObject* object, typename H::DataType& data) {
    if (!object) return;
    std::vector<Ref<SceneObject>> chain;
    for (SceneObject* o = object->Parent(); o; o = o->Parent()) chain.emplace_back(o);
    for (auto& o : chain)
        if (o) Execute<H>(o.Get(), data);
}

} // namespace velmor::platform::events
