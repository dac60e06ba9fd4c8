#pragma once
#include "host/core/Facade.h"

namespace velmor {

// The application facade: the facade's single instance in each application.
class AppFacade : public Facade {
public:
    AppFacade();
    // Created on first use; its construction registers StartUpCommand under "StartUp".
    static AppFacade& Instance();
    void InitFramework() override;
    // Sends "StartUp" with no body, then removes the "StartUp" command, so start-up runs
    // once per application.
    void StartUp();
};

} // namespace velmor
