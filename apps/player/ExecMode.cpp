// velmor-player exec: one script on the full application, no game package.
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "Modes.h"
#include "Pictures.h"
#include "Session.h"
#include "TempDataFolder.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/scripting/LuaManager.h"
#include "platform/lua/Errors.h"

namespace velmor::player {

namespace {
std::string ReadStandardInput() {
    std::string text;
    char block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, stdin)) > 0;) text.append(block, n);
    return text;
}
} // namespace

int ExecScript(PlayerOptions options, const ExecTarget& target) {
    const bool fromStdin = !target.code && target.script == "-";
    if (!target.code && !fromStdin && !std::filesystem::is_regular_file(target.script)) {
        fmt::print(stderr, "velmor-player: no script file '{}'\n", target.script);
        return exit_code::Usage;
    }
    std::string source;
    if (target.code) source = *target.code;
    else if (fromStdin) source = ReadStandardInput();

    // Parallel runs never share stored settings or log files by accident.
    std::optional<TempDataFolder> fresh;
    if (options.dataFolder.empty()) {
        fresh.emplace();
        options.dataFolder = fresh->Path();
    }

    if (!target.code && !fromStdin)
        options.sourceRoots.push_back(std::filesystem::absolute(target.script).parent_path().generic_string());
    Session session(options, /*bootGame=*/false);
    Pictures pictures(session.Engine(), options);
    session.StartApplication();
    auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
    if (!lua || !lua->GetLuaState()) {
        std::fputs("velmor-player: the Lua manager did not start\n", stderr);
        return exit_code::Failed;
    }
    try {
        if (target.code) {
            lua->StartEntryChunk(source, "=(command line)", std::filesystem::current_path().generic_string(), "-e",
                                 options.scriptArgs);
        } else if (fromStdin) {
            lua->StartEntryChunk(source, "=stdin", std::filesystem::current_path().generic_string(), "-",
                                 options.scriptArgs);
        } else {
            lua->StartEntryScript(target.script, options.scriptArgs);
        }
    } catch (const platform::lua::LuaException& e) {
        session.ReportScriptError(e.what());
        return exit_code::Failed;
    }
    int code = session.RunFrames();
    pictures.Finish();
    return code;
}

} // namespace velmor::player
