// Util: scene-object lookups.
#include "host/core/Util.h"
#include "platform/engine/Scene.h"

namespace velmor {

platform::SceneObject* Util::Child(platform::SceneObject* go, const std::string& subnode) {
    return go ? go->Find(subnode) : nullptr;
}

// A root object has no parent to look under: none.
platform::SceneObject* Util::Peer(platform::SceneObject* go, const std::string& subnode) {
    return go && go->Parent() ? go->Parent()->Find(subnode) : nullptr;
}

void Util::ClearChild(platform::SceneObject* go) {
    if (!go) return;
    const std::vector<platform::SceneObject*> children = go->Children(); // destruction edits the list
    for (size_t i = children.size(); i-- > 0;) go->GetScene().Destroy(children[i]);
}

} // namespace velmor
