#pragma once
// The assembled host: every subsystem's managers, commands and script bindings put into an
// application's wiring (host/core/AppWiring.h). The only place that knows every subsystem.
namespace velmor {

class AppContext;

// Call before start-up; calling it again changes nothing.
void AssembleHost(AppContext& app);

} // namespace velmor
