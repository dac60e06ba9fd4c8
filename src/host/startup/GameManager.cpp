// The game manager's creation and its boot sequence.
#include "host/startup/GameManager.h"

#include <exception>

#include "host/core/AppConst.h"
#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/LaunchSettings.h"
#include "host/core/ManagerName.h"
#include "host/core/NotiConst.h"
#include "host/core/Util.h"
#include "host/network/HttpRequests.h"
#include "host/resources/ResourceManager.h"
#include "host/scripting/LuaHelper.h"
#include "platform/engine/Engine.h"
#include "platform/io/Files.h"

namespace velmor {

// LuaHelper sits below start-up, so its game-manager lookup is defined here.
GameManager* LuaHelper::GetGameManager() { return AppFacade::Instance().GetManager<GameManager>(ManagerName::Game); }

using platform::EndOfFrame;
using platform::NextFrame;
using platform::Routine;
using platform::RuntimePlatform;
using platform::WaitFor;
using platform::WaitSeconds;
namespace files = platform::files;

namespace {
// Per-application state of the class.
struct GameManagerState {
    // Set by the callback that OnInitialize hands to StartLuaHost. A repeated boot does not reset
    // it, so BootError, not this flag, describes the latest attempt.
    bool initialize = false;
};

// The packaged files besides "files2.txt" that the extraction copies.
const std::vector<std::string> ExtractedFiles{"lua/lua_bundles.txt"};

// On these two platforms packaged files are not plain files on disk, so CopyPackagedFile has to
// fetch them.
bool CopiesThroughWebRequests(RuntimePlatform p) { return p == RuntimePlatform::Android || p == RuntimePlatform::WebGL; }

// A packaged location is a URL on Android; a plain path elsewhere is read as a file URL.
std::string AsUrl(const std::string& path) {
    return path.find("://") == std::string::npos ? "file://" + path : path;
}

// Drops the last slash too: "data/lua/a.txt" gives "data/lua". A path without a slash gives an
// empty string.
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
} // namespace

GameManager::GameManager() = default;
GameManager::~GameManager() = default;

bool GameManager::initialize() { return AppContext::Current().State<GameManagerState>().initialize; }

void GameManager::OnCreate() { Init(); }

void GameManager::Init() {
    m_MainThread = std::this_thread::get_id();
    Owner().MarkSurviveSceneChange();
    // Must precede the boot, because CheckExtractResource runs the first segment of its routine at
    // once. The late steps below run when that segment suspends or ends, so they cannot rely on a
    // finished boot.
    EarlyServiceSteps();
    // Without a game package (a script run on its own) there is nothing to boot.
    if (AppContext::Current().State<LaunchSettings>().bootGame) CheckExtractResource();
    LateServiceSteps();
}

// Only records and logs the reason. It stops nothing, so each caller has to leave its own routine
// or have nothing left to do.
void GameManager::FailBoot(const std::string& message) {
    m_BootError = message;
    Util::LogError(message);
}

// --- the decision --------------------------------------------------------------------------

void GameManager::CheckExtractResource() {
    m_BootError.reset();
    std::string dataPath = Util::DataPath();
    // The pieces are joined without a separator, so DataPath has to end in a slash. One missing
    // piece makes the whole folder count as absent.
    bool isExists = files::IsDirectory(dataPath) && files::IsDirectory(dataPath + "lua/") &&
                    files::Exists(dataPath + "files2.txt");
    RuntimePlatform platform = GetEngine().Profile().platform;
    bool mobile = platform == RuntimePlatform::Android || platform == RuntimePlatform::IOS;
    // Mobile extracts on every boot, even over a complete folder. Elsewhere a missing "files2.txt"
    // leads to extraction, unless DebugMode is on, which goes straight to the update step.
    if ((isExists || AppConst::DebugMode()) && !mobile) StartRoutine(OnUpdateResource());
    else StartRoutine(OnExtractResource());
}

// --- extraction ------------------------------------------------------------------------------

Routine GameManager::OnExtractResource() {
    std::string dataPath = Util::DataPath();
    std::string resPath = Util::AppContentPath();
    try {
        // Clears the entire data folder, so nothing stored there earlier survives an extraction.
        files::RemoveAll(dataPath);
        files::CreateDirectories(dataPath);
    } catch (const std::exception& e) {
        FailBoot("GameManager: cannot rebuild the data folder " + dataPath + ": " + e.what());
        co_return;
    }

    std::string infile = resPath + "files2.txt";
    std::string outfile = dataPath + "files2.txt";
    GetEngine().Log().Log(infile);
    GetEngine().Log().Log(outfile);
    // An empty string means success. One string serves all the copies, since the first failure
    // ends the routine.
    auto failure = std::make_shared<std::string>();
    co_await CopyPackagedFile(infile, outfile, failure);
    if (!failure->empty()) {
        FailBoot(*failure);
        co_return;
    }
    co_await EndOfFrame{};

    for (const std::string& name : ExtractedFiles) {
        if (name.empty()) continue;
        infile = resPath + name;
        outfile = dataPath + name;
        // The folder was emptied above, so this skips only what this run has already copied, such
        // as a name listed twice.
        if (files::Exists(outfile)) continue;
        try {
            // For "lua/lua_bundles.txt" this creates the "lua" folder, which the wipe removed.
            files::CreateDirectories(FolderOf(outfile));
        } catch (const std::exception& e) {
            FailBoot("GameManager: cannot create the folder of " + outfile + ": " + e.what());
            co_return;
        }
        co_await CopyPackagedFile(infile, outfile, failure);
        if (!failure->empty()) {
            FailBoot(*failure);
            co_return;
        }
        co_await EndOfFrame{};
    }

    facade().SendMessageCommand(NotiConst::UPDATE_MESSAGE, std::string("解包完成!!!"));
    co_await WaitSeconds{0.1};
    // Starts the next step as its own routine instead of awaiting it; this one then ends.
    StartRoutine(OnUpdateResource());
}

// The strings are taken by value because the routine outlives the calling expression while
// suspended. Copy and write errors are caught and put into `failure`, so the caller has to check
// it after awaiting.
Routine GameManager::CopyPackagedFile(std::string from, std::string to, std::shared_ptr<std::string> failure) {
    auto fail = [&](const std::string& reason) {
        *failure = "GameManager: cannot extract the packaged file " + from + " to " + to + ": " + reason;
    };
    if (!CopiesThroughWebRequests(GetEngine().Profile().platform)) {
        try {
            files::Copy(from, to);
        } catch (const std::exception& e) {
            fail(e.what());
        }
        // The plain copy ends without waiting for a frame; only the web request path suspends.
        co_return;
    }
    platform::WebRequestPtr request = HttpRequests::Driver().Get(AsUrl(from));
    co_await WaitFor(request);
    if (!request->Error().empty()) {
        fail(request->Error());
        co_return;
    }
    try {
        files::WriteBytes(to, request->Data());
    } catch (const std::exception& e) {
        fail(e.what());
        co_return;
    }
    co_await NextFrame{};
}

// --- update step, manifest, scripts ------------------------------------------------------------

Routine GameManager::OnUpdateResource() {
    // The online update step is off in this build (AppConst::UpdateMode is false); its
    // building blocks are BeginDownload, IsDownOK and OnUpdateFailed.
    static_assert(!AppConst::UpdateMode, "the online update step is not built");
    OnResourceInited();
    // Makes this function a coroutine, which StartRoutine needs, although it never suspends.
    co_return;
}

void GameManager::OnResourceInited() {
    velmor::ResourceManager* resources = ResManager();
    if (!resources) {
        FailBoot("GameManager: there is no ResourceManager to read the manifest \"" + std::string(AppConst::AssetDir) + "\"");
        return;
    }
    // The manifest may arrive after this component is destroyed, so the callback holds a Ref and
    // gives up when Get returns null.
    platform::Ref<GameManager> self(this);
    resources->Initialize(AppConst::AssetDir, [self] {
        GameManager* gm = self.Get();
        if (!gm) return;
        gm->GetEngine().Log().Log("Initialize OK!!!");
        gm->OnInitialize();
    });
}

void GameManager::OnInitialize() {
    try {
        // The callback captures nothing and looks up the application state when it runs, so it
        // does not depend on this object. The catch covers only what is thrown before StartLuaHost
        // returns, not errors in later frames.
        StartLuaHost([] { AppContext::Current().State<GameManagerState>().initialize = true; });
    } catch (const std::exception& e) {
        FailBoot(std::string("GameManager: the scripts did not start: ") + e.what());
    }
}

} // namespace velmor
