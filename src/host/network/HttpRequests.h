#pragma once
// The web requests of the host's own HTTP transfers (HttpDownloader, the game manager's
// posts and pings, the boot copies on Android and WebGL) share one driver per application,
// polled at the start of every frame. Main thread only.
#include "platform/engine/Engine.h"
#include "platform/io/WebRequestDriver.h"

namespace velmor {

class AppContext;

class HttpRequests {
public:
    // Made by the application context on first use (AppContext::State).
    explicit HttpRequests(AppContext& app);
    ~HttpRequests();
    HttpRequests(const HttpRequests&) = delete;
    HttpRequests& operator=(const HttpRequests&) = delete;

    // The current application's driver. Requests still in flight when the application
    // ends are aborted.
    static platform::WebRequestDriver& Driver();

private:
    platform::Engine& m_Engine;
    platform::WebRequestDriver m_Driver;
    platform::Engine::HookId m_PollHook = 0;
    platform::Engine::HookId m_IoWatch = 0;
};

} // namespace velmor
