#include "host/devtools/inspector/Inspector.h"

#include <httplib.h>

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
constexpr std::chrono::seconds kMainThreadWait(3);
constexpr size_t kMaxConsoleCode = 64 * 1024;
constexpr const char* kTokenHeader = "X-Velmor-Token";

bool IsLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.starts_with("127.");
}

void Send(httplib::Response& res, const Reply& reply) {
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType);
    res.set_header("Cache-Control", "no-store");
}

Reply JsonReply(const json& body, int status = 200) { return Reply{status, "application/json", body.dump()}; }
} // namespace

InspectorAddress ParseInspectorAddress(const std::string& text, bool anyHost) {
    InspectorAddress address;
    std::string port = text;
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
    for (int i = 0; i < 4; ++i) token += fmt::format("{:08x}", random());
    return token;
}

Inspector::Inspector(platform::Engine& engine, const InspectorAddress& address, std::string token)
    : m_Engine(engine), m_Host(address.host), m_Token(std::move(token)), m_Log(engine), m_Queue(engine),
      m_Server(std::make_unique<httplib::Server>()) {
    // A few threads, asleep until a request comes.
    m_Server->new_task_queue = [] { return new httplib::ThreadPool(4); };
    m_Server->set_keep_alive_timeout(2);
    Routes();
    errno = 0;
    m_Port = address.port == 0 ? m_Server->bind_to_any_port(address.host) : (m_Server->bind_to_port(address.host, address.port) ? address.port : -1);
    if (m_Port <= 0) {
        const int error = errno;
        throw std::runtime_error(fmt::format("cannot serve the inspector on {}:{}: {}", address.host, address.port,
                                             error ? std::strerror(error) : "the address cannot be bound"));
    }
    engine.AddPhaseWatcher(&m_Timings);
    m_Thread = std::thread([this] { m_Server->listen_after_bind(); });
}

Inspector::~Inspector() {
    m_Queue.Close(); // waiting requests answer at once
    m_Server->stop();
    if (m_Thread.joinable()) m_Thread.join();
    m_Engine.RemovePhaseWatcher(&m_Timings);
}

std::string Inspector::Url() const {
    const bool v6 = m_Host.find(':') != std::string::npos;
    return fmt::format("http://{}{}{}:{}/", v6 ? "[" : "", m_Host, v6 ? "]" : "", m_Port);
}

std::optional<Reply> Inspector::OnMain(std::function<Reply()> job) { return m_Queue.Run(std::move(job), kMainThreadWait); }

void Inspector::Routes() {
    auto& s = *m_Server;
    auto serve = [](const char* body, const char* type) {
        return [body, type](const httplib::Request&, httplib::Response& res) { Send(res, Reply{200, type, body}); };
    };
    s.Get("/", serve(kPageHtml, "text/html; charset=utf-8"));
    s.Get("/inspector.css", serve(kPageStyle, "text/css; charset=utf-8"));
    s.Get("/inspector.js", serve(kPageScript, "text/javascript; charset=utf-8"));

    // Routes that read the game: run on the main thread at the next frame.
    // The job gets a copy of the query: it may run after a timed-out request is gone.
    auto onMain = [this](std::function<Reply(const httplib::Params&)> view) {
        return [this, view](const httplib::Request& req, httplib::Response& res) {
            auto reply = OnMain([view, params = req.params] { return view(params); });
            Send(res, reply ? *reply : JsonReply({{"error", "the game is not running frames (it is stopping or busy)"}}, 503));
        };
    };
    s.Get("/api/info", onMain([this](const httplib::Params&) {
              return JsonReply({{"frame", m_Engine.Time().FrameCount()}, {"time", m_Engine.Time().Time()},
                                {"console", m_Lua != nullptr}, {"bots", bool(m_Bots)}});
          }));
    s.Get("/api/tree", onMain([this](const httplib::Params&) { return JsonReply(UITreeJson(m_Engine)); }));
    s.Get("/api/object", onMain([this](const httplib::Params& params) {
              int64_t id = 0;
              try {
                  auto it = params.find("id");
                  id = std::stoll(it == params.end() ? std::string() : it->second);
              } catch (const std::exception&) {
                  return JsonReply({{"error", "id must be a number"}}, 400);
              }
              json object = UIObjectJson(m_Engine, id, m_Describers);
              return object.is_null() ? JsonReply({{"error", "no UI object has this id"}}, 404) : JsonReply(object);
          }));
    s.Get("/api/screen.png", onMain([this](const httplib::Params&) {
              try {
                  return Reply{200, "image/png", ScreenPng(m_Engine)};
              } catch (const std::exception& e) {
                  return Reply{503, "text/plain; charset=utf-8", std::string("no picture: ") + e.what()};
              }
          }));
    s.Get("/api/frames", onMain([this](const httplib::Params&) { return JsonReply(m_Timings.Json()); }));
    s.Get("/api/log", [this](const httplib::Request& req, httplib::Response& res) {
        int64_t after = 0;
        try {
            after = req.has_param("after") ? std::stoll(req.get_param_value("after")) : 0;
        } catch (const std::exception&) {
        }
        Send(res, JsonReply(m_Log.After(after)));
    });
    s.Get("/api/bots", [this](const httplib::Request&, httplib::Response& res) {
        Send(res, JsonReply(m_Bots ? m_Bots() : json(nullptr)));
    });
    // Code execution: the token first, on the server's thread, before anything reaches the game.
    s.Post("/api/console", [this](const httplib::Request& req, httplib::Response& res) {
        if (!TokenMatches(req.get_header_value(kTokenHeader), m_Token)) {
            Send(res, JsonReply({{"ok", false},
                                 {"error", "wrong token: the console needs the token the player printed when it started"}},
                                403));
            return;
        }
        if (req.body.size() > kMaxConsoleCode) {
            Send(res, JsonReply({{"ok", false}, {"error", "the code is longer than 64 KiB"}}, 413));
            return;
        }
        auto reply = OnMain([this, code = req.body] {
            if (!m_Lua) return JsonReply({{"ok", false}, {"error", "this run has no Lua state"}}, 409);
            return JsonReply(EvaluateLua(m_Lua, code));
        });
        Send(res, reply ? *reply : JsonReply({{"ok", false}, {"error", "the game is not running frames"}}, 503));
    });
}

} // namespace velmor::devtools
