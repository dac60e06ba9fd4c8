#pragma once
// The UI layer's template component types: UIRectangle, Canvas, Camera, Image, RawImage,
// Text and Button, with the fields each reads (docs/bundles.md lists them). Whoever builds
// the component-type registry of an application (the resource manager, the bundle builder)
// calls this once.
#include <string_view>

#include "platform/assets/ComponentTypes.h"

namespace velmor::platform {

void RegisterUIComponentTypes(ComponentTypes& types);

class Text;
// A text's serialized fields, for component types that derive from Text.
void ReadTextFields(Text& text, const FieldReader& fields);
std::vector<std::string> TextFieldNames();

class UIRectangle;
// The rectangle of the node a field names; a node the template lists without a rectangle of
// its own gets one. None when the field names no node.
UIRectangle* RectangleAt(const FieldReader& fields, std::string_view name);

} // namespace velmor::platform
