/*
 * Gives the graphic a newly made material chosen by otype, which is read here at creation, so
 * changing it afterwards does not swap the material through this code.
 */
#include "host/ui/GraphicOutline.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/Graphic.h"

namespace velmor {

void GraphicOutline::OnCreate() {
    auto* graphic = Owner().GetComponent<platform::Graphic>();
    if (!graphic) return;
    switch (otype) {
    case GraphicOutlineType::Raw: graphic->SetMaterial(std::make_shared<platform::Material>("UI/ui_outline")); break;
    case GraphicOutlineType::Out:
        graphic->SetMaterial(std::make_shared<platform::Material>("UI/ui_outline_bottom"));
        break;
    }
}

} // namespace velmor
