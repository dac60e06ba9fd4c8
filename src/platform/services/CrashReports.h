#pragma once
// The crash-reporting service, simulated: there is no crash server here, so the service
// keeps what it would send. Once capture is enabled, every exception entry of the engine log
// (an unhandled error) becomes a recorded report carrying the user id set at that moment.
//
// Profile settings (services.crashReports): {"available": bool, default true}. An
// unavailable service refuses Initialize and then records nothing.
//
// One instance per application; it must be destroyed before its engine (the host keeps it
// in the application context, whose state goes before the engine). Thread-safe: the engine
// log may report from any thread.
#include <mutex>
#include <string>
#include <vector>

#include "platform/log/EngineLog.h"

namespace velmor::platform {
class Engine;
}

namespace velmor::platform::services {

class CrashReports {
public:
    struct Report {
        std::string message;
        std::string stackTrace;
        std::string userId;
    };

    CrashReports() = default;
    ~CrashReports();
    CrashReports(const CrashReports&) = delete;
    CrashReports& operator=(const CrashReports&) = delete;

    // Starts the service for the application id (an installation setting, never logged).
    // False when the profile makes the service unavailable; a second call changes nothing.
    bool Initialize(Engine& engine, const std::string& appId);
    // Captures unhandled errors from now on. Needs Initialize; nothing happens before.
    void EnableUnhandledErrorCapture();
    // The user id sent with later reports.
    void SetUserId(std::string userId);

    // --- what the simulated back end recorded ----------------------------------------------
    bool Initialized() const;
    bool Capturing() const;
    std::string AppId() const;
    std::string UserId() const;
    std::vector<Report> Reports() const;
    // The operations called, in order: "Initialize", "EnableUnhandledErrorCapture", "SetUserId".
    std::vector<std::string> Calls() const;

private:
    void Capture(const std::string& message, const std::string& stackTrace, LogType type);

    mutable std::mutex m_Mutex;
    Engine* m_Engine = nullptr;
    EngineLog::ListenerId m_Listener = 0;
    bool m_Initialized = false;
    bool m_Capturing = false;
    std::string m_AppId;
    std::string m_UserId;
    std::vector<Report> m_Reports;
    std::vector<std::string> m_Calls;
};

} // namespace velmor::platform::services
