// The scripts' face of NetworkManager: Velmor.NetworkManager, members in registration order.
// CallMethod takes the function name and any further arguments; its results come back as a
// sequence, or nil when there is no such function.
#include "host/core/Manager.h"
#include "host/network/NetworkManager.h"
#include "platform/lua/Registry.h"

namespace velmor {

namespace lua = platform::lua;

void BindNetworkManager(lua::Registry& r) {
    r.Class<NetworkManager, Manager>("Velmor", "NetworkManager")
        .Method("OnInit", &NetworkManager::OnInit)
        .Method("Unload", &NetworkManager::Unload)
        .Method("CallMethod",
                [](NetworkManager& m, const std::string& func, const lua::VarArgs& args) {
                    return m.CallMethod(func, lua::LuaValue::Array(args.begin(), args.end()));
                })
        .Method("AddEvent", &NetworkManager::AddEvent)
        .Method("SendConnect", &NetworkManager::SendConnect)
        .Method("SendMessage", &NetworkManager::SendMessage);
}

} // namespace velmor
