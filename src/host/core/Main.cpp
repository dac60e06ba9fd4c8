/*
 * Forwards the component's start hook to the facade, which starts the application.
 */
#include "host/core/Main.h"

#include "host/core/AppFacade.h"

namespace velmor {

void Main::OnStart() { AppFacade::Instance().StartUp(); }

} // namespace velmor
