#include "host/core/StartUpCommand.h"

#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/AppView.h"
#include "host/core/ManagerName.h"
#include "host/core/NotiConst.h"
#include "host/core/Util.h"
#include "host/network/NetworkManager.h"
#include "host/network/SocketCommand.h"
#include "host/resources/ObjectPoolManager.h"
#include "host/resources/PanelManager.h"
#include "host/resources/ResourceManager.h"
#include "host/resources/SoundManager.h"
#include "host/resources/TimerManager.h"
#include "host/scripting/LuaManager.h"
#include "host/startup/GameManager.h"
#include "host/startup/ThreadManager.h"

namespace velmor {

void StartUpCommand::Execute(IMessage& message) {
    if (!Util::CheckEnvironment()) return;

    auto& scene = AppContext::Current().GetEngine().GetScene();
    if (platform::SceneObject* generator = scene.Find("GlobalGenerator")) generator->AddComponent<AppView>();

    AppFacade& facade = AppFacade::Instance();
    facade.RegisterCommand<SocketCommand>(NotiConst::DISPATCH_MESSAGE);

    if (!Facade::AppGameManager()) {
        Util::LogError("StartUpCommand: there is no \"GameManager\" scene object to hold the managers; start-up stopped");
        return;
    }
    facade.AddManager<LuaManager>(ManagerName::Lua);
    facade.AddManager<PanelManager>(ManagerName::Panel);
    facade.AddManager<SoundManager>(ManagerName::Sound);
    facade.AddManager<TimerManager>(ManagerName::Timer);
    facade.AddManager<NetworkManager>(ManagerName::Network);
    facade.AddManager<ResourceManager>(ManagerName::Resource);
    facade.AddManager<ThreadManager>(ManagerName::Thread);
    facade.AddManager<ObjectPoolManager>(ManagerName::ObjectPool);
    facade.AddManager<GameManager>(ManagerName::Game);
}

} // namespace velmor
