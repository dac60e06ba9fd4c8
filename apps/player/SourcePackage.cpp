/*
 * Turns a source folder into a package in a temporary folder and lets the player use it as its
 * install folder. BuildSourceOption checks the options, constructs the SourcePackage, which builds
 * at once, and points options.installFolder at the result. The returned object owns the temporary
 * folder and must outlive whatever reads the package. Once the application runs,
 * LoadSourceManifest sets the script folder and loads the bundle manifest. Later calls of Rebuild
 * compare digests with the previous build to tell which files changed.
 */
#include "SourcePackage.h"

#include <filesystem>

#include <fmt/format.h>

#include "Session.h"
#include "bundle/Builder.h"
#include "host/core/AppFacade.h"
#include "host/core/AppConst.h"
#include "host/core/LaunchSettings.h"
#include "host/core/ManagerName.h"
#include "host/resources/ResourceManager.h"

namespace velmor::player {

namespace fs = std::filesystem;

bool SourcePackage::IsSourceFolder(const std::string& folder) {
    // With an error code, a path that cannot be examined counts as no source folder instead of
    // throwing.
    std::error_code ec;
    return fs::is_regular_file(fs::path(folder) / BuildFileName, ec);
}

SourcePackage::SourcePackage(const std::string& sourceFolder, const std::string& platform)
    : m_Source(fs::absolute(sourceFolder).lexically_normal().generic_string()), m_Platform(platform) {
    while (m_Source.size() > 1 && m_Source.back() == '/') m_Source.pop_back();
    m_Package = m_Folder.Path() + (platform == "android" ? "/package.apk" : "/package");
    // A failed first build throws out of the constructor, so an existing object has had at least
    // one good build.
    Rebuild();
}

std::string SourcePackage::LuaFolder() const {
    // An absolute luaFolder replaces m_Source in this join; a relative one is resolved below it.
    return m_Build.luaFolder.empty() ? std::string() : (fs::path(m_Source) / m_Build.luaFolder).lexically_normal().generic_string();
}

std::vector<std::string> SourcePackage::Rebuild() {
    using namespace bundletool;
    // The builder's own messages, as velmor-bundle prints them after its name.
    try {
        BuildFile build = ReadBuildFile(m_Source + "/" + BuildFileName, m_Source);
        Progress quiet(false, 1);
        StagedPackage files;
        BuildPackage(build, m_Source, files, quiet);
        const PackageKind kind = m_Platform == "android" ? PackageKind::Android
                                 : m_Platform == "ios"   ? PackageKind::IOS
                                                         : PackageKind::Desktop;
        WritePackage(files, kind, m_Package, quiet);
        // m_Build and m_Hashes change only after WritePackage has succeeded, so after a failed
        // build they still describe the last good one.
        m_Build = std::move(build);
        std::vector<std::string> changed;
        std::map<std::string, std::string> hashes;
        for (const auto& [path, file] : files.Files()) {
            std::string digest = file.hash.ToHex();
            // A path not seen before gets an empty entry here, which differs from its digest, so
            // new files count as changed. The first build therefore lists them all.
            if (m_Hashes[path] != digest) changed.push_back(path);
            hashes[path] = std::move(digest);
        }
        m_Hashes = std::move(hashes);
        return changed;
    } catch (const BuildError& e) {
        throw SourceBuildError(e.what());
    } catch (const platform::FileError& e) {
        throw SourceBuildError(e.what());
    } catch (const platform::BundleError& e) {
        throw SourceBuildError(e.what());
    } catch (const fs::filesystem_error& e) {
        throw SourceBuildError(e.what());
    }
}

std::unique_ptr<SourcePackage> BuildSourceOption(PlayerOptions& options) {
    if (options.sourceFolder.empty()) return nullptr;
    if (!options.installFolder.empty()) throw SourceBuildError("--source and --install exclude each other");
    if (!SourcePackage::IsSourceFolder(options.sourceFolder))
        throw SourceBuildError("--source " + options.sourceFolder + ": not a game's source folder (it has no " +
                               SourcePackage::BuildFileName + ")");
    // An empty platform builds as "linux", which Rebuild maps to the desktop kind.
    auto source = std::make_unique<SourcePackage>(options.sourceFolder, options.platform.empty() ? "linux" : options.platform);
    options.installFolder = source->PackagePath();
    return source;
}

bool LoadSourceManifest(Session& session, const SourcePackage& source) {
    session.App().State<LaunchSettings>().scriptFolder = source.LuaFolder();
    auto* rm = AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
    bool ready = false;
    if (rm) {
        rm->Initialize(AppConst::AssetDir, [&] { ready = true; });
        session.Engine().StepUntilReal([&] { return ready; }, 10);
    }
    // The callback alone is not enough: the manifest must be there too. A missing resource manager
    // leaves `ready` false and ends here as well.
    if (!ready || !rm->m_AssetBundleManifest) {
        fmt::print(stderr, "velmor-player: the bundle manifest built from {} did not load\n", source.SourceFolder());
        return false;
    }
    return true;
}

} // namespace velmor::player
