/*
 * Turns exception entries of the engine log into stored reports. Initialize keeps the engine,
 * EnableUnhandledErrorCapture subscribes Capture to its log, and the destructor unsubscribes. Log
 * callbacks and callers meet at one mutex, and the getters return copies so that no caller reads
 * shared state after the lock is released.
 */
#include "platform/services/CrashReports.h"

#include "platform/engine/Engine.h"
#include "platform/services/ServiceSettings.h"

namespace velmor::platform::services {

CrashReports::~CrashReports() {
    // The listener captures this, so it has to leave the log before the object dies.
    if (m_Engine && m_Listener) m_Engine->Log().RemoveListener(m_Listener);
}

bool CrashReports::Initialize(Engine& engine, const std::string& appId) {
    std::lock_guard lock(m_Mutex);
    m_Calls.push_back("Initialize");
    if (m_Initialized) return true;
    // A refusal leaves m_Initialized false, so a later call reads the profile again.
    if (!BoolField(SettingsOf(engine.Profile(), "crashReports"), "available", true)) return false;
    m_Engine = &engine;
    m_AppId = appId;
    m_Initialized = true;
    return true;
}

void CrashReports::EnableUnhandledErrorCapture() {
    Engine* engine = nullptr;
    {
        std::lock_guard lock(m_Mutex);
        m_Calls.push_back("EnableUnhandledErrorCapture");
        if (!m_Initialized || m_Capturing) return;
        // Set before the lock is released, so a second caller returns above instead of adding
        // another listener, which would record each exception twice.
        m_Capturing = true;
        engine = m_Engine;
    }
    // Outside the lock: the log may deliver an entry to us while we subscribe.
    EngineLog::ListenerId id = engine->Log().AddListener(
        [this](const std::string& message, const std::string& stackTrace, LogType type) { Capture(message, stackTrace, type); });
    std::lock_guard lock(m_Mutex);
    m_Listener = id;
}

void CrashReports::SetUserId(std::string userId) {
    std::lock_guard lock(m_Mutex);
    m_Calls.push_back("SetUserId");
    m_UserId = std::move(userId);
}

void CrashReports::Capture(const std::string& message, const std::string& stackTrace, LogType type) {
    // Tested before locking, so other log entries never wait on the mutex.
    if (type != LogType::Exception) return;
    std::lock_guard lock(m_Mutex);
    m_Reports.push_back({message, stackTrace, m_UserId});
}

bool CrashReports::Initialized() const {
    std::lock_guard lock(m_Mutex);
    return m_Initialized;
}
bool CrashReports::Capturing() const {
    std::lock_guard lock(m_Mutex);
    return m_Capturing;
}
std::string CrashReports::AppId() const {
    std::lock_guard lock(m_Mutex);
    return m_AppId;
}
std::string CrashReports::UserId() const {
    std::lock_guard lock(m_Mutex);
    return m_UserId;
}
std::vector<CrashReports::Report> CrashReports::Reports() const {
    std::lock_guard lock(m_Mutex);
    return m_Reports;
}
std::vector<std::string> CrashReports::Calls() const {
    std::lock_guard lock(m_Mutex);
    return m_Calls;
}

} // namespace velmor::platform::services
