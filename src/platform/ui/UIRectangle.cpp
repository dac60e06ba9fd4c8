#include "platform/ui/UIRectangle.h"

#include "platform/engine/SceneObject.h"

namespace velmor::platform {

UIRectangle* UIRectangle::ParentRectangle() const {
    SceneObject* parent = Owner().Parent();
    return parent ? parent->GetComponent<UIRectangle>() : nullptr;
}

Vec2 UIRectangle::Size() const {
    Vec2 parentSize{};
    if (UIRectangle* p = ParentRectangle()) parentSize = p->Size();
    return {parentSize.x * (anchorMax.x - anchorMin.x) + sizeDelta.x,
            parentSize.y * (anchorMax.y - anchorMin.y) + sizeDelta.y};
}

Rect UIRectangle::LocalRect() const {
    Vec2 size = Size();
    return Rect{-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

} // namespace velmor::platform
