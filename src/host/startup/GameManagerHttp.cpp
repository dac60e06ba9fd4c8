// The game manager's posts and pings for the scripts.
#include "host/core/ScriptErrors.h"
#include "host/network/HttpRequests.h"
#include "host/startup/GameManager.h"
#include "platform/lua/Errors.h"
#include "platform/lua/LuaValue.h"

namespace velmor {

using platform::Routine;
using platform::WaitFor;
using platform::lua::LuaValue;

namespace {
// Calls onPost (when live) with the arguments, then releases it, whatever happens. A script
// error in it goes to the script-error report with the entry the routine's end would have logged.
void CallOnce(GameManager::LuaFunction& onPost, const LuaValue::Array& args) {
    struct Release {
        GameManager::LuaFunction& f;
        ~Release() { f.Release(); }
    } release{onPost};
    try {
        if (onPost) onPost.CallWith(args);
    } catch (const platform::lua::LuaException& e) {
        ReportScriptError(platform::LogType::Exception, e.what(), "in a routine");
    }
}
} // namespace

std::string GameManager::AsciiBody(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // One "?" per character: skip the continuation bytes of a well-formed sequence.
        size_t length = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        size_t n = 1;
        while (n < length && i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
        out += '?';
        i += n;
    }
    return out;
}

void GameManager::PostData(const std::string& url, const std::string& strData, LuaFunction onPost) {
    StartRoutine(PostRoutine(url, AsciiBody(strData), std::move(onPost)));
}

void GameManager::Ping(const std::string& url, LuaFunction onPost) { StartRoutine(PingRoutine(url, std::move(onPost))); }

Routine GameManager::PostRoutine(std::string url, std::string body, LuaFunction onPost) {
    platform::WebRequestPtr request = HttpRequests::Driver().Post(url, platform::Bytes(body.begin(), body.end()));
    co_await WaitFor(request);
    if (request->Error().empty()) CallOnce(onPost, {LuaValue("success")});
    else CallOnce(onPost, {LuaValue(request->Error())});
}

Routine GameManager::PingRoutine(std::string url, LuaFunction onPost) {
    platform::WebRequestPtr request = HttpRequests::Driver().Get(url);
    co_await WaitFor(request);
    if (request->Error().empty()) CallOnce(onPost, {LuaValue("success"), LuaValue(request->Text())});
    else CallOnce(onPost, {LuaValue(request->Error()), LuaValue("")});
}

} // namespace velmor
