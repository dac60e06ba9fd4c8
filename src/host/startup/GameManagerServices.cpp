// The game manager's service duties: the service steps of its creation, the pause hook, the
// shut-down, the download building blocks of the update step and the pool test hooks.
#include <algorithm>

#include "host/core/AppConst.h"
#include "platform/io/Url.h"
#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/NotiConst.h"
#include "host/core/ScriptErrors.h"
#include "host/core/Util.h"
#include "host/diagnostics/LogWriter.h"
#include "host/network/NetworkManager.h"
#include "host/services/AdManager.h"
#include "host/scripting/LuaManager.h"
#include "host/startup/GameManager.h"
#include "host/startup/ThreadManager.h"
#include "platform/engine/Engine.h"
#include "platform/lua/Errors.h"
#include "platform/services/CrashReports.h"

namespace velmor {

using platform::RuntimePlatform;

namespace {
// The build's values of the service settings, used when the installation sets none.
constexpr const char* DefaultCrashReportAppId = "5e1f0c2a9b";
constexpr const char* DefaultAttributionDevKey = "Vx7Qm2Lr9Tk4Wp8Zc3Hn6J";
constexpr const char* DefaultAppStoreId = "1490231877";

std::string Setting(platform::Engine& engine, const char* key, const char* fallback) {
    return engine.Installation().Get(key, fallback);
}
} // namespace

// --- creation --------------------------------------------------------------------------------

void GameManager::EarlyServiceSteps() {
    // Initialised before the listener below is added, so the writer is ready when the first entry
    // reaches OnLog.
    LogWriter::Init();
    // Entries of the main thread only: the writer keeps the main thread's log.
    std::thread::id mainThread = m_MainThread;
    // The lambda captures the thread id by value and not the manager, so a log entry from another
    // thread touches no member. The returned handle is kept because OnDestroy needs it to remove
    // the listener.
    m_LogHook = GetEngine().Log().AddListener(
        [mainThread](const std::string& condition, const std::string& stackTrace, platform::LogType type) {
            if (std::this_thread::get_id() == mainThread) LogWriter::OnLog(condition, stackTrace, type);
        });
    // Both services start after the log hook is in place, so what they log on the main thread
    // during start-up goes through the writer.
    InitCrashReport();
    InitAttribution();
}

void GameManager::LateServiceSteps() {
    platform::Clock& clock = GetEngine().Time();
    clock.SetSleepTimeout(-1); // never
    clock.SetTargetFrameRate(AppConst::GameFrameRate);
    RuntimePlatform p = GetEngine().Profile().platform;
    if (p == RuntimePlatform::WindowsEditor || p == RuntimePlatform::WindowsPlayer || p == RuntimePlatform::WebGL)
        clock.SetRunInBackground(true);
    StartAdvertising();
}

void GameManager::InitCrashReport() {
    auto& crashes = AppContext::Current().State<platform::services::CrashReports>();
    crashes.Initialize(GetEngine(), Setting(GetEngine(), CrashReportAppIdSetting, DefaultCrashReportAppId));
    crashes.EnableUnhandledErrorCapture();
}

void GameManager::SetTarvoUserId(const std::string& userId) {
    AppContext::Current().State<platform::services::CrashReports>().SetUserId(userId);
}

void GameManager::InitAttribution() {
    auto& attribution = AppContext::Current().State<platform::services::Attribution>();
    // Passing this as the last argument makes the manager the service's receiver before Start is
    // called. OnDestroy has to undo it, or the service would keep a pointer to a destroyed
    // component.
    attribution.Initialize(GetEngine(), Setting(GetEngine(), AttributionDevKeySetting, DefaultAttributionDevKey),
                           Setting(GetEngine(), AppStoreIdSetting, DefaultAppStoreId), this);
    attribution.Start();
}

void GameManager::onConversionDataSuccess(const std::string& conversionData) { ForwardConversionData(conversionData); }

void GameManager::OnApplicationPause(bool paused) { PauseAdvertising(paused); }

// --- shut-down ---------------------------------------------------------------------------------

void GameManager::OnDestroy() {
    ShutDownNetwork();
    CloseLuaHost();
    GetEngine().Log().Log("~GameManager was destroyed");
    GetEngine().Log().RemoveListener(m_LogHook);
    m_LogHook = 0;
    LogWriter::SaveCount(); // after the last entry the listener wrote
    auto& attribution = AppContext::Current().State<platform::services::Attribution>();
    if (attribution.Receiver() == this) attribution.SetReceiver(nullptr);
}

// --- download building blocks ---------------------------------------------------------------------

void GameManager::BeginDownload(const std::string& url, const std::string& file) {
    velmor::ThreadManager* threads = ThreadManager();
    if (!threads) {
        Util::LogError("GameManager: there is no ThreadManager to download " + platform::RedactUrl(url));
        return;
    }
    ThreadEvent ev;
    ev.Key = NotiConst::UPDATE_DOWNLOAD;
    ev.evParams = {url, file};
    // The callback may run after this component is gone: it holds the list, not the manager.
    threads->AddEvent(std::move(ev), [list = m_Downloads](NotiData data) { RecordCompleted(*list, data); });
}

void GameManager::OnThreadCompleted(NotiData data) { RecordCompleted(*m_Downloads, data); }

void GameManager::RecordCompleted(DownloadList& list, const NotiData& data) {
    if (data.evName != NotiConst::UPDATE_DOWNLOAD) return; // "UpdateExtract" and the rest: ignored
    std::string path = ThreadEventText(data.evParam);
    std::lock_guard lock(list.lock);
    list.downloadFiles.push_back(std::move(path));
}

bool GameManager::IsDownOK(const std::string& file) {
    // The match is exact text: a file queued as data/a.lua is not found as ./data/a.lua. A
    // download that has not reported completion gives false, whether it is still running or has
    // failed.
    std::lock_guard lock(m_Downloads->lock);
    const auto& files = m_Downloads->downloadFiles;
    return std::find(files.begin(), files.end(), file) != files.end();
}

void GameManager::OnUpdateFailed(const std::string& file) {
    facade().SendMessageCommand(NotiConst::UPDATE_MESSAGE, std::string("更新失败!>") + file);
}

// --- pool test hooks --------------------------------------------------------------------------------

void GameManager::OnPoolGetElement(const platform::Object* element) {
    GetEngine().Log().Log("OnPoolGetElement--->>>" + (element ? element->ToString() : std::string()));
}

void GameManager::OnPoolPushElement(const platform::Object* element) {
    GetEngine().Log().Log("OnPoolPushElement--->>>" + (element ? element->ToString() : std::string()));
}

// --- calls into the other managers and the services ------------------------------------------------

void GameManager::StartLuaHost(std::function<void()> initOK) {
    velmor::LuaManager* lua = LuaManager();
    if (!lua) {
        // On this path initOK is dropped without being called.
        FailBoot("GameManager: there is no LuaManager to start the scripts");
        return;
    }
    lua->InitStart(std::move(initOK));
}

void GameManager::CloseLuaHost() {
    if (velmor::LuaManager* lua = LuaManager()) lua->Close();
}

void GameManager::ShutDownNetwork() {
    velmor::NetworkManager* net = NetManager();
    if (!net) return;
    // A script error in Network.Unload must not keep the Lua side from closing.
    try {
        net->Unload();
    } catch (const platform::lua::LuaException& e) {
        ReportScriptError(platform::LogType::Error, std::string("GameManager: Network.Unload failed: ") + e.what());
    } catch (const std::exception& e) {
        // Other standard exceptions go to the plain log; they too end here so that CloseLuaHost
        // still runs.
        Util::LogError(std::string("GameManager: Network.Unload failed: ") + e.what());
    }
}

void GameManager::StartAdvertising() { AdManager::init(); }

void GameManager::PauseAdvertising(bool paused) { AdManager::OnApplicationPause(paused); }

void GameManager::ForwardConversionData(const std::string& conversionData) { Util::RcvConversionData(conversionData); }

} // namespace velmor
