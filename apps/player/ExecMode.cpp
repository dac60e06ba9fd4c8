// velmor-player exec: one script on the full application, no game package.
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "DevTools.h"
#include "Modes.h"
#include "Pictures.h"
#include "Session.h"
#include "SourcePackage.h"
#include "TempDataFolder.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/scripting/LuaManager.h"
#include "platform/lua/Errors.h"

namespace velmor::player {

namespace {
// Reads until fread returns 0, which is the end of input or an error; whatever came before is
// returned.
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
    if (options.watch && (target.code || fromStdin) && options.sourceFolder.empty())
        throw std::runtime_error("--watch needs a script file or --source DIR to watch");
    std::string source;
    if (target.code) source = *target.code;
    else if (fromStdin) source = ReadStandardInput();

    // Parallel runs never share stored settings or log files by accident.
    std::optional<TempDataFolder> fresh;
    UseFreshDataFolder(options, fresh);

    if (!target.code && !fromStdin)
        options.sourceRoots.push_back(std::filesystem::absolute(target.script).parent_path().generic_string());
    std::unique_ptr<SourcePackage> built;
    try {
        built = BuildSourceOption(options);
    } catch (const SourceBuildError& e) {
        fmt::print(stderr, "velmor-player: {}\n", e.what());
        return exit_code::Failed;
    }
    Session session(options, /*bootGame=*/false);
    Pictures pictures(session.Engine(), options);
    DevTools tools(session, options);
    session.StartApplication();
    session.TakeProcess(platform::lua::StopMode::Lasting, fresh ? fresh->Path() : std::string());
    WatchPlan watch;
    // Modules are found beside the script first, then in the source folder's Lua folder.
    if (!target.code && !fromStdin) {
        const auto script = std::filesystem::absolute(target.script).lexically_normal();
        watch = {{script.parent_path().generic_string()}, script.generic_string(), built.get()};
    }
    if (built) {
        watch.source = built.get();
        if (!built->LuaFolder().empty()) watch.scriptFolders.push_back(built->LuaFolder());
    }
    tools.Started(&watch);
    auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
    if (!lua || !lua->GetLuaState()) {
        std::fputs("velmor-player: the Lua manager did not start\n", stderr);
        return exit_code::Failed;
    }
    if (built && !LoadSourceManifest(session, *built)) return exit_code::Failed;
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
        // A stop (os.exit, a limit, a signal) unwinds the script by an error: the run ends as it says.
        if (!session.Stopping()) {
            session.ReportScriptError(e.what());
            return exit_code::Failed;
        }
    }
    // A run for its pictures, its input replay or its mix keeps the frames it was given.
    if (options.screenshotFrame == 0 && options.screenshotEvery == 0 && options.inputFile.empty() && options.audioOut.empty())
        session.EndWhenIdle();
    int code = session.RunFrames();
    pictures.Finish();
    tools.Finish();
    return code;
}

} // namespace velmor::player
