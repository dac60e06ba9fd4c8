// Util: calling the scripts by name, and the install-attribution listener.
#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/core/Util.h"
#include "host/scripting/LuaManager.h"
#include "platform/lua/Glue.h"

namespace velmor {

namespace lua = platform::lua;

namespace {
struct AttributionState {
    lua::LuaFunction m_luaRcvListener;
};

// The Lua manager as last looked up: calls by name come once per socket event.
struct LuaManagerLookup {
    // The all-ones start value stands for no lookup made yet, so the first call goes to the
    // facade.
    std::uint64_t registryVersion = ~0ull;
    platform::Ref<LuaManager> manager;
};

// Reuses the manager while the registry version is unchanged, which spares repeated calls the
// lookup by name. A null result is kept in the same way until the version moves.
LuaManager* CurrentLuaManager(AppContext& context) {
    auto& lookup = context.State<LuaManagerLookup>();
    Facade& facade = AppFacade::Instance();
    const std::uint64_t version = facade.RegistryVersion();
    if (lookup.registryVersion != version) {
        lookup.manager = facade.GetManager<LuaManager>(ManagerName::Lua); // throws on a wrong type
        // Stored after the lookup, so that when the lookup throws, the next call tries again.
        lookup.registryVersion = version;
    }
    return lookup.manager.Get();
}
} // namespace

// Null without a context, without a manager or after the manager has closed, so callers have to
// test the result.
lua::LuaState* Util::ScriptState() {
    AppContext* context = AppContext::CurrentOrNull();
    if (!context) return nullptr;
    LuaManager* manager = CurrentLuaManager(*context);
    return manager ? manager->GetLuaState() : nullptr;
}

std::optional<lua::LuaValue::Array> Util::CallMethod(std::string_view module, std::string_view func,
                                                    std::span<const lua::LuaValue> args) {
    lua::LuaState* state = ScriptState();
    if (!state) return std::nullopt;
    return state->CallFunction(lua::DottedName(module, func), args);
}

void Util::RegisterRcvListener(lua::LuaFunction luaFunction) {
    // There is one slot per context: a new listener replaces the former one.
    AppContext::Current().State<AttributionState>().m_luaRcvListener = std::move(luaFunction);
}

void Util::RcvConversionData(const std::string& convertionData) {
    // The local copy keeps this call independent of the slot, which the listener may refill while
    // it runs.
    lua::LuaFunction listener = AppContext::Current().State<AttributionState>().m_luaRcvListener;
    if (!listener.IsLive()) return;
    listener.Call(std::string("conversion"), convertionData);
}

} // namespace velmor
