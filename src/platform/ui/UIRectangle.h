#pragma once
// The layout rectangle of a UI object. Its anchors are fractions of the parent's
// rectangle; the anchored position places the pivot relative to the anchor reference
// point; the size delta is what the rectangle adds to the span between the anchors.
//
// Kept deliberately small: the rectangle computation only. Widgets build on it.
#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"

namespace velmor::platform {

class UIRectangle : public Component {
public:
    const char* KindName() const override { return "UIRectangle"; }

    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{};
    Vec2 sizeDelta{100.0f, 100.0f};

    // The rectangle in the object's local space (relative to its pivot), computed from
    // the parent's rectangle when the parent has a UI rectangle, else from a zero-sized
    // parent at the origin.
    Rect LocalRect() const;
    // The rectangle's size.
    Vec2 Size() const;

    // The parent's UI rectangle, or nullptr.
    UIRectangle* ParentRectangle() const;
};

} // namespace velmor::platform
