#pragma once
// Template component types of the controls beyond Button: ToggleGroup, Toggle and
// ScrollView, with the fields each reads (docs/bundles.md). Registered with the UI layer's
// own types.
#include <string>
#include <vector>

#include "platform/assets/ComponentTypes.h"

namespace velmor::platform {

class ScrollView;

void RegisterControlComponentTypes(ComponentTypes& types);
// A scroll view's fields besides content and viewport (a derived control may find those its
// own way), and the names of all its fields.
void ReadScrollViewSettings(ScrollView& s, const FieldReader& f);
std::vector<std::string> ScrollViewFieldNames();

} // namespace velmor::platform
