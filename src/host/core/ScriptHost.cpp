#include "host/core/ScriptHost.h"

#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "platform/lua/Logger.h"

namespace velmor {

namespace {
// The host as last looked up: calls by name come once per socket event.
struct ScriptHostLookup {
    std::uint64_t registryVersion = ~0ull;
    platform::Ref<platform::Object> object;
    ScriptHost* host = nullptr;
};

// The logger used while no state runs, writing to the application's own engine.
struct FallbackScriptLogger {
    explicit FallbackScriptLogger(AppContext& context) {
        logger.SetSink(platform::lua::Logger::EngineLogSink(context.GetEngine().Log()));
    }
    platform::lua::Logger logger;
};
} // namespace

ScriptHost* RegisteredScriptHost() {
    AppContext* context = AppContext::CurrentOrNull();
    if (!context || !context->facade) return nullptr;
    Facade& facade = *context->facade;
    auto& lookup = context->State<ScriptHostLookup>();
    const std::uint64_t version = facade.RegistryVersion();
    if (lookup.registryVersion != version || !lookup.object) {
        lookup.host = facade.GetManager<ScriptHost>(ManagerName::Lua); // throws on a wrong type
        lookup.object = platform::Ref<platform::Object>(facade.Lookup(ManagerName::Lua));
        lookup.registryVersion = version;
    }
    return lookup.object ? lookup.host : nullptr;
}

platform::lua::Logger& ScriptLogger() {
    if (ScriptHost* host = RegisteredScriptHost())
        if (platform::lua::Logger* log = host->ScriptLog()) return *log;
    if (AppContext* context = AppContext::CurrentOrNull()) return context->State<FallbackScriptLogger>().logger;
    static thread_local platform::lua::Logger console; // stderr
    return console;
}

} // namespace velmor
