/*
 * Fills an application's AppWiring with the host's commands, managers, script attachment, class
 * bindings and component types. AssembleHost only stores callables; no manager or command is
 * registered until the wiring's user calls them with a facade. It must therefore run before the
 * wiring is used. A caller may still wrap an entry afterwards, as the embedded application does
 * with bindClasses.
 */
#include "host/app/HostAssembly.h"

#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/AppWiring.h"
#include "host/core/ManagerName.h"
#include "host/core/NotiConst.h"
#include "host/network/NetworkManager.h"
#include "host/network/SocketCommand.h"
#include "host/resources/ObjectPoolManager.h"
#include "host/resources/PanelManager.h"
#include "host/resources/ResourceManager.h"
#include "host/resources/SoundManager.h"
#include "host/resources/TimerManager.h"
#include "host/scripting/LuaBehaviour.h"
#include "host/scripting/LuaManager.h"
#include "host/bind/Bindings.h"
#include "host/startup/GameManager.h"
#include "host/startup/ThreadManager.h"
#include "host/ui/WidgetTypes.h"

namespace velmor {

void AssembleHost(AppContext& app) {
    AppWiring& wiring = app.State<AppWiring>();
    wiring.registerCommands = [](AppFacade& facade) {
        facade.RegisterCommand<SocketCommand>(NotiConst::DISPATCH_MESSAGE);
    };
    wiring.addManagers = [](AppFacade& facade) {
        // The ManagerName key is how other code finds a manager: Impl::Lua asks the facade for
        // this type under this same key.
        facade.AddManager<LuaManager>(ManagerName::Lua);
        facade.AddManager<PanelManager>(ManagerName::Panel);
        facade.AddManager<SoundManager>(ManagerName::Sound);
        facade.AddManager<TimerManager>(ManagerName::Timer);
        facade.AddManager<NetworkManager>(ManagerName::Network);
        facade.AddManager<ResourceManager>(ManagerName::Resource);
        facade.AddManager<ThreadManager>(ManagerName::Thread);
        facade.AddManager<ObjectPoolManager>(ManagerName::ObjectPool);
        facade.AddManager<GameManager>(ManagerName::Game);
    };
    wiring.attachScript = LuaBehaviour::Attach;
    // A plain assignment that drops any binder set earlier, so additions have to be made after
    // this call.
    wiring.bindClasses = BindExportedClasses;
    wiring.registerComponentTypes = RegisterWidgetTypes;
}

} // namespace velmor
