/*
 * Starts the application: attaches the status view if its scene object exists, then runs the
 * wiring's two callbacks, skipping an unset one.
 */
#include "host/core/StartUpCommand.h"

#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/AppView.h"
#include "host/core/AppWiring.h"
#include "host/core/Util.h"

namespace velmor {

void StartUpCommand::Execute(IMessage& message) {
    if (!Util::CheckEnvironment()) return;

    auto& scene = AppContext::Current().GetEngine().GetScene();
    if (platform::SceneObject* generator = scene.Find("GlobalGenerator")) generator->AddComponent<AppView>();

    AppFacade& facade = AppFacade::Instance();
    const AppWiring& wiring = AppContext::Current().State<AppWiring>();
    if (wiring.registerCommands) wiring.registerCommands(facade);

    // Commands are registered by now, so manager creation hooks can already rely on them; stopping
    // here leaves them registered without managers.
    if (!Facade::AppGameManager()) {
        Util::LogError("StartUpCommand: there is no \"GameManager\" scene object to hold the managers; start-up stopped");
        return;
    }
    if (wiring.addManagers) wiring.addManagers(facade);
}

} // namespace velmor
