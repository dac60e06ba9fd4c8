#pragma once
// The live inspector: a web page served by the running player (plain HTML, CSS and
// JavaScript, nothing to build or download) with the UI tree, the selected object's
// components, the screen, the log tail, the frame timings, the swarm's bots and a Lua
// console. The server runs on threads of its own and sleeps while nobody asks; whatever
// touches the game is handed to the main thread and runs at the start of a frame. The
// console runs code in the game, so it needs the token the player prints at start.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/devtools/inspector/FrameTimings.h"
#include "host/devtools/inspector/HttpServer.h"
#include "host/devtools/inspector/LogTail.h"
#include "host/devtools/inspector/MainThreadQueue.h"
#include "host/devtools/inspector/SceneViews.h"

struct lua_State;

namespace velmor::devtools {

struct InspectorAddress {
    std::string host = "127.0.0.1";
    int port = 0; // 0: any free port
};

// "[HOST:]PORT" -> the address; throws std::invalid_argument with the reason. A host other
// than a loopback one is refused unless `anyHost`.
InspectorAddress ParseInspectorAddress(const std::string& text, bool anyHost);
// 32 hexadecimal digits from the system's random source.
std::string NewInspectorToken();

class Inspector {
public:
    // Listens at once (main thread). Throws std::runtime_error naming the address when it
    // cannot (the port is in use, the address is not this machine's).
    Inspector(platform::Engine& engine, const InspectorAddress& address, std::string token);
    // A swarm's page: no one game to show, its bots ([{"tag", "state", ...figures}...],
    // asked on the server's threads).
    Inspector(const InspectorAddress& address, std::function<nlohmann::json()> bots);
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    int Port() const { return m_Port; }
    const std::string& Token() const { return m_Token; }
    std::string Url() const;

    // Main thread, before the first frame that serves them.
    void SetLuaState(lua_State* L) { m_Lua = L; }
    void AddDescriber(ComponentDescriber describe) { m_Describers.push_back(std::move(describe)); }
private:
    void Routes();
    std::optional<Reply> OnMain(std::function<Reply()> job);

    platform::Engine* m_Engine; // none for a swarm
    std::string m_Host;
    std::string m_Token;
    int m_Port = 0;
    lua_State* m_Lua = nullptr;
    std::vector<ComponentDescriber> m_Describers;
    std::function<nlohmann::json()> m_Bots;
    std::unique_ptr<LogTail> m_Log;
    FrameTimings m_Timings;
    std::unique_ptr<MainThreadQueue> m_Queue;
    std::unique_ptr<HttpServer> m_Server;
};

} // namespace velmor::devtools
