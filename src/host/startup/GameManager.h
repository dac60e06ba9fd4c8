#pragma once
// The game manager: the last manager the start-up command adds. Its creation prepares the
// process (log writer, crash reporting, attribution, screen and frame settings,
// advertising) and boots the game: first-run extraction of the packaged list files into the
// data folder, the (disabled) online update step, the bundle manifest, then the scripts.
// It forwards the application's pause state, shuts the network and Lua sides down when
// destroyed, posts and pings for the scripts, and carries the building blocks of the online
// update step. Main thread only, except the list of completed downloads (see downloadFiles).
//
// Boot failures: a packaged file that is missing or cannot be copied, a data folder that
// cannot be rebuilt, a missing resource or Lua manager, or scripts that fail to start, log
// an error naming the cause and stop the boot: no status text follows and the scripts are
// not started. BootError() then says why; the player exits non-zero on it.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/core/Manager.h"
#include "host/startup/ThreadEvent.h"
#include "platform/engine/Routine.h"
#include "platform/log/EngineLog.h"
#include "platform/lua/LuaReference.h"
#include "platform/services/Attribution.h"

namespace velmor {

class GameManager : public Manager, public platform::services::AttributionReceiver {
public:
    using LuaFunction = platform::lua::LuaFunction;

    // Installation settings of the services (values are the build's defaults; never logged).
    static constexpr const char* CrashReportAppIdSetting = "CrashReportAppId";
    static constexpr const char* AttributionDevKeySetting = "AttributionDevKey";
    static constexpr const char* AppStoreIdSetting = "AppStoreId";
    static constexpr const char* AdAppKeySetting = "AdAppKey";

    GameManager();
    ~GameManager() override;
    const char* KindName() const override { return "GameManager"; }

    // --- boot (also for scripts; each call starts its steps anew) --------------------------
    // Decides whether to extract and starts the boot routine; its first segment runs now.
    void CheckExtractResource();
    // Asks the resource manager for the manifest "AppAssets", then starts the scripts.
    void OnResourceInited();
    // True once the Lua host has reported that the scripts started (per application).
    static bool initialize();
    // Why the latest boot stopped; none while it runs or after it succeeded.
    const std::optional<std::string>& BootError() const { return m_BootError; }

    // --- HTTP for scripts: fire-and-forget, reporting to onPost ------------------------------
    // POSTs strData as ASCII (every character beyond 7 bits becomes "?"); onPost("success")
    // or onPost(error text). onPost is called at most once and released afterwards.
    void PostData(const std::string& url, const std::string& strData, LuaFunction onPost);
    // GETs url; onPost("success", response text) or onPost(error text, "").
    void Ping(const std::string& url, LuaFunction onPost);
    // The ASCII body of PostData.
    static std::string AsciiBody(const std::string& utf8);

    // --- crash reporting ------------------------------------------------------------------
    // The user id sent with later crash reports.
    static void SetTarvoUserId(const std::string& userId);

    // --- receiver of the attribution events -------------------------------------------------
    void onConversionDataSuccess(const std::string& conversionData) override;
    void onConversionDataFail(const std::string& error) override {}
    void onAppOpenAttribution(const std::string& attributionData) override {}
    void onAppOpenAttributionFailure(const std::string& error) override {}

protected:
    void OnCreate() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

private:
    friend struct GameManagerProbe; // tests reach the private building blocks through it

    // Completed downloads. Written on the worker's reporting threads, read on the main
    // thread; every access takes the lock. Shared with the queued callbacks, which may
    // outlive this component.
    struct DownloadList {
        std::mutex lock;
        std::vector<std::string> downloadFiles;
    };

    // --- creation ---------------------------------------------------------------------------
    void Init();
    void EarlyServiceSteps();
    void LateServiceSteps();
    void InitCrashReport();
    void InitAttribution();

    // --- boot ---------------------------------------------------------------------------------
    platform::Routine OnExtractResource();
    platform::Routine OnUpdateResource();
    // Copies a packaged file: a web request on Android and WebGL, a file copy elsewhere. On
    // failure `failure` receives the error text naming the file.
    platform::Routine CopyPackagedFile(std::string from, std::string to, std::shared_ptr<std::string> failure);
    void OnInitialize();
    void FailBoot(const std::string& message);

    // --- download building blocks of the update step -----------------------------------------
    void BeginDownload(const std::string& url, const std::string& file);
    void OnThreadCompleted(NotiData data);
    static void RecordCompleted(DownloadList& list, const NotiData& data);
    bool IsDownOK(const std::string& file);
    void OnUpdateFailed(const std::string& file);

    // --- test hooks of the object pools ------------------------------------------------------
    void OnPoolGetElement(const platform::Object* element);
    void OnPoolPushElement(const platform::Object* element);

    // --- routines of PostData and Ping ---------------------------------------------------------
    platform::Routine PostRoutine(std::string url, std::string body, LuaFunction onPost);
    platform::Routine PingRoutine(std::string url, LuaFunction onPost);

    // --- calls into managers and services built elsewhere, kept in one place -----------------
    void StartLuaHost(std::function<void()> initOK);
    void ShutDownNetwork();
    void CloseLuaHost();
    void StartAdvertising();
    void PauseAdvertising(bool paused);
    void ForwardConversionData(const std::string& conversionData);

    std::shared_ptr<DownloadList> m_Downloads = std::make_shared<DownloadList>();
    std::optional<std::string> m_BootError;
    platform::EngineLog::ListenerId m_LogHook = 0;
    std::thread::id m_MainThread;
};

} // namespace velmor
