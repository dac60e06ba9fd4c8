#pragma once
// One fixture for the resource manager over three bundle sources: files in the packaged
// asset folder (file://), entries of an Android package (jar:file://...!/assets/) and a
// real HTTP server on 127.0.0.1 (http://).
#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/resources/ResourceManager.h"
#include "platform/assets/BundleManifest.h"
#include "platform/assets/BundleWriter.h"
#include "platform/io/Files.h"
#include "support/AppFixture.h"
#include "support/HttpTestServer.h"

namespace velmor::test {

enum class BundleSource { File, Jar, Http };

inline std::string SourceName(const ::testing::TestParamInfo<BundleSource>& info) {
    switch (info.param) {
    case BundleSource::File: return "File";
    case BundleSource::Jar: return "Jar";
    case BundleSource::Http: return "Http";
    }
    return "Unknown";
}

// A bundle to build: its path, its direct dependencies and its templates by name.
struct BundlePlan {
    std::string path;
    std::vector<std::string> dependencies;
    std::vector<std::string> templates;
};

class ResourceTest : public AppTest, public ::testing::WithParamInterface<BundleSource> {
protected:
    ResourceManager* rm = nullptr;
    HttpTestServer server;
    std::string servedFolder;

    BundleSource Source() const { return GetParam(); }

    // The client's kept-alive connections close with the application, before the server stops.
    void TearDown() override {
        app.reset();
        server.Stop();
    }

    // Builds the bundles and the manifest bundle, places them for the source and starts a
    // fresh application with a resource manager. Bundles named in `missing` are listed in
    // the manifest but not placed.
    void Publish(const std::vector<BundlePlan>& plans, const std::map<std::string, platform::Bytes>& overrides = {},
                 const std::set<std::string>& missing = {}) {
        std::map<std::string, platform::Bytes> files;
        platform::BundleManifest manifest;
        for (const auto& s : plans) {
            platform::BundleWriter w(s.path);
            for (const auto& t : s.templates)
                w.Add(t, platform::AssetKind::Template, R"({"root":{"name":")" + t + R"("}})");
            files[s.path] = w.ToBytes();
        }
        for (auto& [path, bytes] : overrides) files[path] = bytes;
        for (const auto& s : plans)
            manifest.Add({s.path, platform::Hash128::Of(files[s.path].data(), files[s.path].size()), s.dependencies});
        platform::BundleWriter m("AppAssets");
        m.Add(platform::BundleManifest::AssetName, platform::AssetKind::Manifest, manifest.ToJson());
        if (!overrides.count("AppAssets")) files["AppAssets"] = m.ToBytes();
        else files["AppAssets"] = overrides.at("AppAssets");
        for (const auto& path : missing) files.erase(path);
        Place(files);
    }

    void Place(const std::map<std::string, platform::Bytes>& files) {
        platform::EngineOptions o = TestEngineOptions(dir, Source() == BundleSource::Jar
                                                               ? platform::RuntimePlatform::Android
                                                               : platform::RuntimePlatform::LinuxPlayer);
        if (Source() == BundleSource::Jar) {
            o.profile.installDataFolder = dir.Str() + "/install/game.apk";
            std::vector<platform::ZipItem> items;
            for (auto& [path, bytes] : files) items.push_back({"assets/" + path, bytes, true});
            platform::files::WriteBytes(o.profile.installDataFolder, platform::WriteDeterministicZip(items));
        } else {
            std::string folder = Source() == BundleSource::Http ? dir.Str() + "/served" : dir.Str() + "/install/AppAssets";
            for (auto& [path, bytes] : files) platform::files::WriteBytes(folder + "/" + path, bytes);
            servedFolder = folder;
        }
        MakeApp(platform::RuntimePlatform::LinuxPlayer, &o);
        engine().Log().SetConsoleLevel(9);
        rm = StartManager<ResourceManager>(ManagerName::Resource);
        ASSERT_NE(rm, nullptr);
        if (Source() == BundleSource::Http) {
            if (!server.Running()) {
                server.ServeFolder(servedFolder);
                server.Start();
            }
            rm->SetBundleUrlResolver([this](const std::string& ab) { return server.BaseUrl() + "/" + ab; });
        }
    }

    // Reads the manifest; true once initOK ran.
    bool Init() {
        bool ok = false;
        rm->Initialize("AppAssets", [&] { ok = true; });
        engine().StepUntilReal([&] { return ok; }, 5);
        return ok;
    }

    // Steps frames until nothing is pending or in flight (bounded).
    bool Settle() {
        return engine().StepUntilReal([&] { return rm->m_LoadRequests.empty() && rm->m_assetLoadings.empty(); }, 5) &&
               engine().StepUntilReal([&] { return rm->m_LoadRequests.empty() && rm->m_assetLoadings.empty(); }, 5);
    }

    // The bundle's count, none when it has no record.
    std::optional<int> Count(const std::string& path) const {
        auto it = rm->m_LoadedAssetBundles.find(path);
        if (it == rm->m_LoadedAssetBundles.end()) return std::nullopt;
        return it->second.m_ReferencedCount;
    }
    // Every record's count: {path: count}.
    std::map<std::string, int> Counts() const {
        std::map<std::string, int> out;
        for (auto& [p, info] : rm->m_LoadedAssetBundles) out[p] = info.m_ReferencedCount;
        return out;
    }
    uint64_t Transfers() const { return rm->Loader().TransferCount(); }

    std::vector<std::string> Errors() { return Logged(platform::LogType::Error); }
    bool LoggedLine(platform::LogType type, const std::string& line) {
        for (auto& l : Logged(type))
            if (l == line) return true;
        return false;
    }
    bool LoggedContaining(const std::string& part) {
        for (const auto& e : engine().Log().History())
            if (e.message.find(part) != std::string::npos) return true;
        return false;
    }
};

} // namespace velmor::test
