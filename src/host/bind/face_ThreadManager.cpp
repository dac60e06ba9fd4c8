// Velmor.ThreadManager: AddEvent(ev, func).
//
// Scripts pass the job as a table {Key = "UpdateDownload" | "UpdateExtract", evParams = {...}}
// (ThreadEvent is not a script class). Reports arrive on worker and download threads, where
// Lua must never run: the binding hands each report to the main thread, and func(evName,
// evParam) runs there at the start of a later frame (evParam nil for none).
#include <any>

#include "host/core/Manager.h"
#include "host/core/Message.h"
#include "host/core/ScriptErrors.h"
#include "host/bind/StartupBindings.h"
#include "host/startup/ThreadManager.h"
#include "platform/engine/Engine.h"
#include "platform/lua/Errors.h"

namespace velmor {

namespace lua = platform::lua;

namespace {

std::any JobArgument(const lua::LuaValue& v) {
    switch (v.GetKind()) {
    case lua::LuaValue::Kind::String: return v.AsString();
    case lua::LuaValue::Kind::Integer: return v.AsInteger();
    case lua::LuaValue::Kind::Number: return v.AsNumber();
    case lua::LuaValue::Kind::Boolean: return v.AsBool();
    case lua::LuaValue::Kind::Nil: return {};
    default: return v.ToDisplayString();
    }
}

ThreadEvent JobFromTable(const lua::LuaTable& table) {
    ThreadEvent ev;
    ev.Key = table.Get("Key").AsString();
    lua::LuaTable params = table.GetTable("evParams");
    for (size_t i = 1; params && i <= params.Length(); ++i) ev.evParams.push_back(JobArgument(params.Get(static_cast<int>(i))));
    return ev;
}

} // namespace

void BindThreadManager(lua::Registry& r) {
    r.Class<ThreadManager, Manager>("Velmor", "ThreadManager")
        .Method("AddEvent", [](ThreadManager& m, lua::LuaTable ev, lua::LuaFunction func) {
            platform::Engine* engine = &m.GetEngine();
            ThreadManager::Callback callback;
            if (func) {
                callback = [engine, func](NotiData data) {
                    lua::LuaValue body = data.evParam.has_value() ? lua::LuaValue(BodyText(data.evParam)) : lua::LuaValue();
                    engine->PostInput([func, name = data.evName, body]() mutable {
                        try {
                            if (func.IsLive()) func.CallWith({lua::LuaValue(name), body});
                        } catch (const lua::LuaException& e) {
                            ReportScriptError(platform::LogType::Exception, e.what()); // as the engine would log it
                        }
                    });
                };
            }
            m.AddEvent(JobFromTable(ev), std::move(callback));
        });
}

} // namespace velmor
