// velmor-player run: installs or opens a game package and boots it as a device would.
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "DevTools.h"
#include "Modes.h"
#include "Pictures.h"
#include "Session.h"
#include "SourcePackage.h"
#include "host/core/LaunchSettings.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/scripting/LuaManager.h"
#include "host/startup/GameManager.h"

namespace velmor::player {

namespace fs = std::filesystem;

namespace {
// The platform a package was built for: a ZIP file is an Android package; a folder with
// "Raw/" an iOS one; otherwise a desktop one ("AppAssets/").
std::string GuessPlatform(const fs::path& package) {
    if (fs::is_regular_file(package)) return "android";
    if (fs::is_directory(package / "Raw")) return "ios";
    return "linux";
}
} // namespace

int RunPackage(PlayerOptions options, const std::string& package) {
    fs::path path = fs::absolute(package).lexically_normal();
    if (!fs::exists(path)) {
        fmt::print(stderr, "velmor-player: no game package '{}'\n", package);
        return exit_code::Usage;
    }
    // A game's source folder is built first, as velmor-bundle builds it.
    std::optional<SourcePackage> source;
    if (fs::is_directory(path) && SourcePackage::IsSourceFolder(path.generic_string())) {
        if (options.platform.empty()) options.platform = "linux";
        options.sourceRoots.push_back(path.generic_string()); // coverage counts and the debugger maps its files
        try {
            source.emplace(path.generic_string(), options.platform);
        } catch (const SourceBuildError& e) {
            fmt::print(stderr, "velmor-player: {}\n", e.what());
            return exit_code::Failed;
        }
        path = source->PackagePath();
    } else if (fs::is_directory(path) && !fs::is_directory(path / "AppAssets") && !fs::is_directory(path / "Raw")) {
        fmt::print(stderr,
                   "velmor-player: '{}' is neither a game's source folder (it has no {}) nor a built package (no AppAssets/ "
                   "or Raw/ folder)\n",
                   package, SourcePackage::BuildFileName);
        return exit_code::Usage;
    }
    if (options.watch && !source)
        throw std::runtime_error("--watch needs a game's source folder (run DIR, where DIR holds bundles.json)");
    if (options.platform.empty()) options.platform = GuessPlatform(path);
    // The package is the install data folder (on Android the package file itself).
    options.installFolder = path.generic_string();
    if (options.dataFolder.empty()) options.dataFolder = (fs::current_path() / ".velmor" / "data").generic_string();

    Session session(options, /*bootGame=*/true);
    // Scripts come from the source folder itself, so tracebacks name the files being edited.
    if (source) session.App().State<LaunchSettings>().scriptFolder = source->LuaFolder();
    Pictures pictures(session.Engine(), options);
    DevTools tools(session, options);
    session.StartApplication();
    session.TakeProcess(platform::lua::StopMode::Lasting);
    WatchPlan watch;
    if (source) watch = {{source->LuaFolder()}, source->LuaFolder() + "/Main.lua", &*source};
    tools.Started(source ? &watch : nullptr);
    GameManager* game = AppFacade::Instance().GetManager<GameManager>(ManagerName::Game);
    if (!game) {
        std::fputs("velmor-player: the application did not start (no game manager)\n", stderr);
        return 1;
    }
    platform::Ref<GameManager> gameRef(game);
    int code = session.RunFrames([&]() -> std::optional<std::string> {
        if (!gameRef) return std::nullopt;
        if (const auto& error = gameRef->BootError()) return "the game did not boot: " + *error;
        return std::nullopt;
    });
    pictures.Finish();
    tools.Finish();
    if (session.LimitReached()) {
        auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
        if (!lua || !lua->ScriptsStarted()) {
            std::fputs("velmor-player: the scripts did not start within the run\n", stderr);
            return exit_code::Failed;
        }
    }
    return code;
}

} // namespace velmor::player
