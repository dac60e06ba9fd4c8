// velmor-bundle: builds the bundles, the manifest bundle and the package of a game.
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>

#include "Builder.h"

using namespace velmor::bundletool;

// Parses the options, builds the package into a staging folder and then writes it to --out. Exits
// 0 on success, help and version, and 1 on a bad command line or on the three error types caught
// at the end.
int main(int argc, char** argv) {
    CLI::App app{"Builds bundles, the \"AppAssets\" manifest and an installable package from a game source tree."};
    std::string source, buildFile, out, platform = "desktop";
    app.add_option("--source", source, "The game source tree")->required();
    app.add_option("--build-file", buildFile, "The build file (default: SOURCE/bundles.json)");
    app.add_option("--platform", platform, "Package layout: desktop, ios or android")
        ->check(CLI::IsMember({"desktop", "ios", "android"}));
    app.add_option("--out", out,
                   "Desktop: install data folder (files go to OUT/AppAssets/); iOS: OUT/Raw/; "
                   "Android: the package file to write")
        ->required();
    // The terminal test only sets the default, which --progress turns on. --no-progress is kept
    // apart because it wins over both when the two are combined below.
    bool progress = isatty(STDERR_FILENO), noProgress = false;
    double progressEvery = 1;
    app.add_flag("--progress", progress, "Print progress lines on standard error (default: when it is a terminal)");
    app.add_flag("--no-progress", noProgress, "Print no progress lines");
    app.add_option("--progress-every", progressEvery, "Seconds between progress lines, and before the first (0: one an asset)")
        ->check(CLI::NonNegativeNumber);
    app.set_version_flag("--version", "velmor-bundle " VELMOR_VERSION);
    try {
        // CLI11 reports help and version as exceptions derived from ParseError, so their handlers
        // must stand before the one for ParseError or both would exit 1.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::printf("%s", app.help().c_str());
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::printf("%s\n", app.version().c_str());
        return 0;
    } catch (const CLI::ParseError& e) {
        // Every failure of the builder, a bad command line included, exits 1.
        std::fprintf(stderr, "velmor-bundle: %s\nRun velmor-bundle --help for more information.\n", e.what());
        return 1;
    }
    // Can only be filled in after parsing, since the default depends on --source.
    if (buildFile.empty()) buildFile = (std::filesystem::path(source) / "bundles.json").string();

    try {
        BuildFile build = ReadBuildFile(buildFile, source);
        Progress lines(progress && !noProgress, progressEvery);
        // Lives until the end of this block, so the staging folder is removed after WritePackage
        // has read it, and also when a later step throws.
        StagedPackage files;
        BuildPackage(build, source, files, lines);
        // The IsMember check has already refused other words, so whatever is left here is
        // "desktop".
        PackageKind kind = platform == "android" ? PackageKind::Android
                           : platform == "ios"   ? PackageKind::IOS
                                                 : PackageKind::Desktop;
        WritePackage(files, kind, out, lines);
        if (kind == PackageKind::Desktop && !build.luaFolder.empty()) WriteLooseScripts(build, source, out);
        std::printf("velmor-bundle: %zu bundles and the manifest written to %s\n", files.BundleCount(), out.c_str());
        return 0;
    } catch (const BuildError& e) {
        std::fprintf(stderr, "velmor-bundle: %s\n", e.what());
    } catch (const velmor::platform::FileError& e) {
        std::fprintf(stderr, "velmor-bundle: %s\n", e.what());
    } catch (const velmor::platform::BundleError& e) {
        std::fprintf(stderr, "velmor-bundle: %s\n", e.what());
    }
    // Reached only from the handlers above, each of which has printed its message.
    return 1;
}
