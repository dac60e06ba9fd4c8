/*
 * Collects one binding function per place and runs them in ascending order of place.
 */
#include "host/ui/WidgetFaces.h"

#include <stdexcept>
#include <string>

namespace velmor {

#define VELMOR_WIDGET(W) void Add##W##Faces(WidgetFaces& faces);
#include "widget_faces.inc"
#undef VELMOR_WIDGET

void WidgetFaces::Add(int place, Bind bind) {
    // emplace leaves the first binding untouched when the place is taken, and its false result
    // triggers the throw.
    if (!m_Faces.emplace(place, bind).second)
        throw std::logic_error("two widget faces at place " + std::to_string(place));
}

void WidgetFaces::BindAll(platform::lua::Registry& r) const {
    for (const auto& [place, bind] : m_Faces) bind(r);
}

void BindWidgetFaces(platform::lua::Registry& r) {
    WidgetFaces faces;
// The same list now expands to calls.
#define VELMOR_WIDGET(W) Add##W##Faces(faces);
#include "widget_faces.inc"
#undef VELMOR_WIDGET
    faces.BindAll(r);
}

} // namespace velmor
