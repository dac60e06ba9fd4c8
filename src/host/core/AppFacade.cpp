#include "host/core/AppFacade.h"

#include "host/core/AppContext.h"
#include "host/core/NotiConst.h"
#include "host/core/StartUpCommand.h"

namespace velmor {

AppFacade::AppFacade() { AppFacade::InitFramework(); }

AppFacade& AppFacade::Instance() {
    AppContext& ctx = AppContext::Current();
    if (!ctx.facade) ctx.facade = std::make_unique<AppFacade>();
    return *ctx.facade;
}

void AppFacade::InitFramework() {
    Facade::InitFramework();
    RegisterCommand<StartUpCommand>(NotiConst::START_UP);
}

void AppFacade::StartUp() {
    SendMessageCommand(NotiConst::START_UP);
    RemoveMultiCommand({NotiConst::START_UP});
}

} // namespace velmor
