#pragma once
// The scripts' faces of the host's widgets, bound into the global table.
//
// Each widget's face file, face_<Widget>.cpp beside the widget, defines Add<Widget>Faces,
// which adds one binding per class with its place in the table's registration order (the
// order scripts and the reference surface see). The list that calls them is made by CMake
// from the folder's face_*.cpp files (velmor_widget_lists); a face file without its function
// fails the link, naming the function.
#include <map>

namespace velmor::platform::lua {
class Registry;
}

namespace velmor {

class WidgetFaces {
public:
    using Bind = void (*)(platform::lua::Registry& r);
    // Places are unique: a second binding at a taken place throws std::logic_error naming it.
    void Add(int place, Bind bind);
    // Binds every face added, lowest place first.
    void BindAll(platform::lua::Registry& r) const;

private:
    std::map<int, Bind> m_Faces;
};

// Binds every widget's faces, collected from the face files, in their places.
void BindWidgetFaces(platform::lua::Registry& r);

} // namespace velmor
