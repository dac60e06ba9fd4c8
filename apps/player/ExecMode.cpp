// velmor-player exec: one script on the full application, no game package.
#include <filesystem>
#include <iostream>

#include "Modes.h"
#include "Pictures.h"
#include "Session.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/scripting/LuaManager.h"
#include "platform/lua/Errors.h"

namespace velmor::player {

int ExecScript(const PlayerOptions& options, const std::string& script) {
    if (!std::filesystem::is_regular_file(script)) {
        std::cerr << "velmor-player: no script file '" << script << "'\n";
        return 2;
    }
    Session session(options, /*bootGame=*/false);
    Pictures pictures(session.Engine(), options);
    session.StartApplication();
    auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
    if (!lua || !lua->GetLuaState()) {
        std::cerr << "velmor-player: the Lua manager did not start\n";
        return 1;
    }
    try {
        lua->StartEntryScript(script);
    } catch (const platform::lua::LuaException& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    int code = session.RunFrames();
    pictures.Finish();
    return code;
}

} // namespace velmor::player
