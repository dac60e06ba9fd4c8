#pragma once
// GraphicOutline: at creation gives the graphic on its object an outline material: Raw the
// outline over the picture ("UI/ui_outline"), Out the outline alone ("UI/ui_outline_bottom").
#include "platform/engine/Component.h"

namespace velmor {

enum class GraphicOutlineType { Raw = 0, Out = 1 };

class GraphicOutline : public platform::Component {
public:
    const char* KindName() const override { return "GraphicOutline"; }
    GraphicOutlineType otype = GraphicOutlineType::Raw;

protected:
    void OnCreate() override;
};

} // namespace velmor
