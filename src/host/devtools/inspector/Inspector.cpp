/*
 * Connects the running game, or a swarm of bots, to the web page's HTTP routes. Requests arrive on
 * the server's worker threads; views that read the game go through OnMain, which queues a job for
 * the main thread and waits a limited time, while the page itself, the log and the bots are
 * answered directly on the worker. A swarm has no engine, queue or log, so the routes test for
 * these. Routes are registered before the server starts.
 */
#include "host/devtools/inspector/Inspector.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

#include <fmt/format.h>

#include "host/devtools/inspector/LuaConsole.h"
#include "host/devtools/inspector/Page.h"

namespace velmor::devtools {

using nlohmann::json;

namespace {
// When this passes without a result, the route answers 503 and its worker is free again.
constexpr std::chrono::seconds kMainThreadWait(3);

bool IsLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.starts_with("127.");
}

Reply JsonReply(const json& body, int status = 200) { return Reply{status, "application/json", body.dump()}; }
} // namespace

InspectorAddress ParseInspectorAddress(const std::string& text, bool anyHost) {
    InspectorAddress address;
    std::string port = text;
    // The last colon separates the port: "[::1]:9000" gives host "[::1]", stripped to "::1", and
    // port "9000". Text without a colon is a port alone and keeps the default host.
    if (size_t colon = text.rfind(':'); colon != std::string::npos) {
        address.host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (address.host.size() > 2 && address.host.front() == '[' && address.host.back() == ']')
            address.host = address.host.substr(1, address.host.size() - 2);
        if (address.host.empty()) throw std::invalid_argument("--inspect " + text + ": no host before the ':'");
    }
    size_t used = 0;
    try {
        address.port = std::stoi(port, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // stoi stops at the first character that is not a digit: "80x" uses 2 of 3 characters and is
    // refused here. A failed conversion has set used to 0 and ends in the same message.
    if (used == 0 || used != port.size() || address.port < 0 || address.port > 65535)
        throw std::invalid_argument("--inspect " + text + ": the port must be a number from 0 to 65535");
    if (!anyHost && !IsLoopback(address.host))
        throw std::invalid_argument("--inspect " + text + ": " + address.host +
                                    " is not a loopback address; serving the inspector to other machines needs --inspect-any");
    return address;
}

std::string NewInspectorToken() {
    std::random_device random;
    std::string token;
    // Each draw gives 32 bits, written as 8 digits; the zero padding keeps the length at 32 even
    // when a draw is small.
    for (int i = 0; i < 4; ++i) token += fmt::format("{:08x}", random());
    return token;
}

// The server binds in the initialiser list, so an address that cannot be used throws before the
// engine is given a pointer to m_Timings. The port is read back because the requested one may be
// 0. Start comes last, since requests can arrive as soon as it runs.
Inspector::Inspector(platform::Engine& engine, const InspectorAddress& address, std::string token)
    : m_Engine(&engine), m_Host(address.host), m_Token(std::move(token)), m_Log(std::make_unique<LogTail>(engine)),
      m_Queue(std::make_unique<MainThreadQueue>(engine)), m_Server(std::make_unique<HttpServer>(address.host, address.port)) {
    m_Port = m_Server->Port();
    Routes();
    engine.AddPhaseWatcher(&m_Timings);
    m_Server->Start();
}

// Leaves the queue and the log null, which is how the routes recognise a swarm. The bots function
// is called on worker threads, possibly by several at once, so it must do its own locking.
Inspector::Inspector(const InspectorAddress& address, std::function<nlohmann::json()> bots)
    : m_Engine(nullptr), m_Host(address.host), m_Bots(std::move(bots)),
      m_Server(std::make_unique<HttpServer>(address.host, address.port)) {
    m_Port = m_Server->Port();
    Routes();
    m_Server->Start();
}

// The order matters: closing the queue releases workers that wait for the main thread, which Stop
// would otherwise have to sit out while joining them. Once Stop returns no handler is running, so
// the members they use can go.
Inspector::~Inspector() {
    if (m_Queue) m_Queue->Close(); // waiting requests answer at once
    m_Server->Stop();
    if (m_Engine) m_Engine->RemovePhaseWatcher(&m_Timings);
}

std::string Inspector::Url() const {
    // A colon in the host means IPv6, which a URL needs in brackets to tell its colons from the
    // one before the port.
    const bool v6 = m_Host.find(':') != std::string::npos;
    return fmt::format("http://{}{}{}:{}/", v6 ? "[" : "", m_Host, v6 ? "]" : "", m_Port);
}

// Runs the job on the main thread and returns its reply, or nothing if none came in time. In a
// swarm there is no queue, and the caller gets a ready 409 instead.
std::optional<Reply> Inspector::OnMain(std::function<Reply()> job) {
    if (!m_Queue) return JsonReply({{"error", "a swarm has no one game to show: the page shows its bots"}}, 409);
    return m_Queue->Run(std::move(job), kMainThreadWait);
}

void Inspector::Routes() {
    auto& s = *m_Server;
    auto serve = [](const char* body, const char* type) { return [body, type](const HttpRequest&) { return Reply{200, type, body}; }; };
    s.Route("GET", "/", serve(kPageHtml, "text/html; charset=utf-8"));
    s.Route("GET", "/inspector.css", serve(kPageStyle, "text/css; charset=utf-8"));
    s.Route("GET", "/inspector.js", serve(kPageScript, "text/javascript; charset=utf-8"));

    // Routes that read the game run on the main thread at the next frame. The job gets a copy
    // of the query: it may run after a timed-out request is gone.
    auto onMain = [this](std::function<Reply(const std::map<std::string, std::string>&)> view) {
        // The view is captured by value here and again in the job, since onMain's own argument is
        // gone once the route is registered.
        return [this, view](const HttpRequest& req) {
            auto reply = OnMain([view, query = req.query] { return view(query); });
            return reply ? *reply : JsonReply({{"error", "the game is not running frames (it is stopping or busy)"}}, 503);
        };
    };
    using Query = std::map<std::string, std::string>;
    auto info = onMain([this](const Query&) {
        return JsonReply({{"frame", m_Engine->Time().FrameCount()}, {"time", m_Engine->Time().Time()},
                          {"console", m_Lua != nullptr}, {"bots", bool(m_Bots)}, {"swarm", false}});
    });
    // Answered without the queue in a swarm, because OnMain would give 409 and the page could not
    // learn that it is showing a swarm.
    s.Route("GET", "/api/info", [this, info](const HttpRequest& req) {
        if (m_Engine) return info(req);
        return JsonReply({{"frame", nullptr}, {"time", nullptr}, {"console", false}, {"bots", true}, {"swarm", true}});
    });
    s.Route("GET", "/api/tree", onMain([this](const Query&) { return JsonReply(UITreeJson(*m_Engine)); }));
    s.Route("GET", "/api/object", onMain([this](const Query& query) {
                int64_t id = 0;
                try {
                    auto it = query.find("id");
                    // A missing id becomes an empty string, on which stoll throws, so missing,
                    // non-numeric and out-of-range ids all end in the same 400.
                    id = std::stoll(it == query.end() ? std::string() : it->second);
                } catch (const std::exception&) {
                    return JsonReply({{"error", "id must be a number"}}, 400);
                }
                json object = UIObjectJson(*m_Engine, id, m_Describers);
                return object.is_null() ? JsonReply({{"error", "no UI object has this id"}}, 404) : JsonReply(object);
            }));
    s.Route("GET", "/api/screen.png", onMain([this](const Query&) {
                // Caught inside the job because it runs on the main thread; a failed capture
                // becomes a reply there.
                try {
                    return Reply{200, "image/png", ScreenPng(*m_Engine)};
                } catch (const std::exception& e) {
                    return Reply{503, "text/plain; charset=utf-8", std::string("no picture: ") + e.what()};
                }
            }));
    s.Route("GET", "/api/frames", onMain([this](const Query&) { return JsonReply(m_Timings.Json()); }));
    // Read on the worker thread, so the log can still be fetched while the game runs no frames. A
    // missing or malformed "after" counts as 0.
    s.Route("GET", "/api/log", [this](const HttpRequest& req) {
        int64_t after = 0;
        try {
            after = std::stoll(req.Query("after"));
        } catch (const std::exception&) {
        }
        return JsonReply(m_Log ? m_Log->After(after) : json{{"next", 1}, {"lines", json::array()}});
    });
    s.Route("GET", "/api/bots", [this](const HttpRequest&) { return JsonReply(m_Bots ? m_Bots() : json(nullptr)); });
    // Code execution: the token first, on the server's thread, before anything reaches the game.
    s.Route("POST", "/api/console", [this](const HttpRequest& req) {
        // The name is in lower case because the server stores header names that way.
        auto given = req.headers.find("x-velmor-token");
        if (!TokenMatches(given == req.headers.end() ? std::string() : given->second, m_Token))
            return JsonReply({{"ok", false}, {"error", "wrong token: the console needs the token the player printed when it started"}},
                             403);
        auto reply = OnMain([this, code = req.body] {
            // Tested inside the job, on the main thread, which is also where SetLuaState is
            // called.
            if (!m_Lua) return JsonReply({{"ok", false}, {"error", "this run has no Lua state"}}, 409);
            return JsonReply(EvaluateLua(m_Lua, code));
        });
        return reply ? *reply : JsonReply({{"ok", false}, {"error", "the game is not running frames"}}, 503);
    });
}

} // namespace velmor::devtools
