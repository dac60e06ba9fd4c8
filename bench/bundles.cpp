// Bundle loading at scale: N bundles in a layered dependency graph (leaves, a middle layer
// on two leaves each, a top layer on one middle bundle and one leaf), 10 asset requests
// per bundle issued at once over file://, served, then every reference given back so all
// bundles unload. Reports bundles per second and the peak resident memory of a run (the
// process's high-water mark, reset before each run); the BigO fit shows whether the cost
// grows linearly with N.
//
//   build/bench/bench_bundles --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include "Ratio.h"
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/resources/ResourceManager.h"
#include "platform/assets/BundleManifest.h"
#include "platform/assets/BundleWriter.h"
#include "platform/io/Files.h"

using namespace velmor;

namespace {

// Peak resident memory since the last reset, in MiB (Linux: VmHWM, reset via clear_refs).
double PeakRssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Tree {
    std::string root;
    std::vector<std::string> paths;
};

// A fresh folder in the temporary folder, removed when it goes out of scope.
struct FreshFolder {
    std::string path;
    explicit FreshFolder(const std::string& in) {
        const std::string pattern = (std::filesystem::path(in) / "velmor-bench-bundles-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) throw std::runtime_error("no temporary folder in " + in);
        path = name.data();
    }
    ~FreshFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    FreshFolder(const FreshFolder&) = delete;
    FreshFolder& operator=(const FreshFolder&) = delete;
};

// The published bundles of this program, removed when it ends.
const std::string& RunFolder() {
    static const FreshFolder folder(std::filesystem::temp_directory_path().string());
    return folder.path;
}

// Writes the bundles and the manifest into ROOT/install/AppAssets once per size.
const Tree& PublishedTree(int n) {
    static std::map<int, Tree> trees;
    auto it = trees.find(n);
    if (it != trees.end()) return it->second;
    Tree t;
    t.root = RunFolder() + "/" + std::to_string(n);
    int leaves = n / 10, middle = n / 5;
    platform::BundleManifest manifest;
    for (int i = 0; i < n; ++i) {
        std::string path = (i < leaves ? "leaf/" : i < leaves + middle ? "mid/" : "top/") + std::to_string(i) + ".bndl";
        std::vector<std::string> deps;
        if (i >= leaves && i < leaves + middle) deps = {t.paths[i % leaves], t.paths[(i * 7) % leaves]};
        else if (i >= leaves + middle) deps = {t.paths[leaves + i % middle], t.paths[(i * 3) % leaves]};
        if (deps.size() == 2 && deps[0] == deps[1]) deps.pop_back();
        platform::BundleWriter w(path);
        w.Add("T", platform::AssetKind::Template, std::string(R"({"root":{"name":"T"}})"));
        w.Add("note", platform::AssetKind::Text, std::string(256, 'x'));
        platform::Bytes bytes = w.ToBytes();
        platform::files::WriteBytes(t.root + "/install/AppAssets/" + path, bytes);
        manifest.Add({path, platform::Hash128::Of(bytes.data(), bytes.size()), deps});
        t.paths.push_back(path);
    }
    platform::BundleWriter m("AppAssets");
    m.Add(platform::BundleManifest::AssetName, platform::AssetKind::Manifest, manifest.ToJson());
    platform::files::WriteBytes(t.root + "/install/AppAssets/AppAssets", m.ToBytes());
    return trees[n] = std::move(t);
}

void LoadBundleGraph(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int requestsPerBundle = 10;
    const Tree& tree = PublishedTree(n);
    double peak = 0;
    int64_t served = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every run starts on an empty persistent folder: a bundle cache left by an earlier
        // run would turn the transfers of later runs into cache reads.
        auto persistent = std::make_unique<FreshFolder>(tree.root);
        platform::EngineOptions o;
        o.profile.platform = platform::RuntimePlatform::LinuxPlayer;
        o.profile.installDataFolder = tree.root + "/install";
        o.profile.persistentDataFolder = persistent->path;
        o.randomSeed = 1;
        auto app = std::make_unique<AppContext>(std::move(o));
        app->GetEngine().Log().SetConsoleLevel(9);
        app->GetEngine().GetScene().CreateObject("GameManager");
        AppFacade::Instance().AddManager<ResourceManager>(ManagerName::Resource);
        auto* rm = AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
        bool ready = false;
        rm->Initialize("AppAssets", [&] { ready = true; });
        app->GetEngine().StepUntil([&] { return ready; }, 100);
        ResetPeakRss();
        state.ResumeTiming();

        int64_t callbacks = 0;
        for (int r = 0; r < requestsPerBundle; ++r)
            for (const auto& path : tree.paths)
                rm->LoadPrefab(path, "T", [&](const ResourceManager::LoadedObjects& objs) { callbacks += objs[0] != nullptr; });
        app->GetEngine().StepUntil(
            [&] { return rm->m_LoadRequests.empty() && rm->m_assetLoadings.empty(); }, 100000);
        for (const auto& path : tree.paths) rm->UnloadAssetBundle(path, true, requestsPerBundle);

        state.PauseTiming();
        if (callbacks != int64_t(n) * requestsPerBundle) state.SkipWithError("not every request was served");
        if (rm->m_LoadedAssetBundles.size() != 1) state.SkipWithError("bundles left loaded after giving back");
        served += callbacks;
        peak = std::max(peak, PeakRssMb());
        app.reset();
        persistent.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
    state.counters["bundles"] = n;
    state.counters["requests"] = double(n) * requestsPerBundle;
    state.counters["bundles_per_s"] = benchmark::Counter(double(n) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_rss_mb"] = peak;
    state.counters["served"] = benchmark::Counter(double(served), benchmark::Counter::kAvgIterations);
}
// Three runs of each size (the fastest counts): one run of the largest would be set against
// the best of many of the smallest.
BENCHMARK(LoadBundleGraph)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

VELMOR_BENCH_MAIN({
    {"bundle graph load, per bundle, 20,000 vs 1,000", "LoadBundleGraph/20000", "LoadBundleGraph/1000",
     "1,000 bundles (linear: 1.00x)", 1.3, velmor::bench::Goal::AtMost, 20},
})
