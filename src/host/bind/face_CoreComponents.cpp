// The framework's component bases: View, Base and Manager (global table).
#include "host/core/Manager.h"
#include "host/core/Message.h"
#include "host/core/View.h"
#include "host/bind/Bindings.h"

namespace velmor {

void BindCoreComponents(platform::lua::Registry& r) {
    r.Class<View, Base>("", "View").Method("OnMessage", [](View& v, const std::string& name) {
        Message note(name);
        v.OnMessage(note);
    });
    r.Class<Base, platform::Component>("", "Base");
    r.Class<Manager, Base>("", "Manager");
}

} // namespace velmor
