// Velmor.Util: the host's static toolbox, members in the scripts' registration order.
// Int, Float and Long take any script value (numbers, texts, booleans, nil); Random picks
// the integer form when both bounds are whole numbers and the float form otherwise.
#include <cmath>

#include "host/core/Util.h"
#include "host/diagnostics/ValueConversion.h"
#include "host/bind/Bindings.h"

namespace velmor {

namespace lua = platform::lua;

namespace {

Util::Value ToValue(const lua::LuaValue& v) {
    switch (v.GetKind()) {
    case lua::LuaValue::Kind::Nil: return std::monostate{};
    case lua::LuaValue::Kind::Boolean: return v.AsBool();
    case lua::LuaValue::Kind::Number: return v.AsNumber();
    case lua::LuaValue::Kind::Integer: return v.AsInteger();
    case lua::LuaValue::Kind::String: return v.AsString();
    default: throw ConversionError(ConversionFailure::InvalidCast, "Object must implement IConvertible.");
    }
}

bool Whole(double d) { return std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 2147483648.0; }

} // namespace

void BindUtil(lua::Registry& r) {
    using lua::ReadOnly;
    r.Class<Util>("Velmor", "Util")
        .Method("RegisterRcvListener", &Util::RegisterRcvListener)
        .Method("RcvConversionData", &Util::RcvConversionData)
        .Method("Int", [](const lua::LuaValue& o) { return Util::Int(ToValue(o)); })
        .Method("Float", [](const lua::LuaValue& o) { return Util::Float(ToValue(o)); })
        .Method("Long", [](const lua::LuaValue& o) { return Util::Long(ToValue(o)); })
        .Method("Random",
                [](double min, double max) -> lua::LuaValue {
                    if (Whole(min) && Whole(max)) return Util::Random(int(min), int(max));
                    return Util::Random(float(min), float(max));
                })
        .Method("Uid", &Util::Uid)
        .Method("GetTime", &Util::GetTime)
        .Method("Child", &Util::Child)
        .Method("Peer", &Util::Peer)
        .Method("md5", &Util::md5)
        .Method("md5file", &Util::md5file)
        .Method("ClearChild", &Util::ClearChild)
        .Method("ClearMemory", &Util::ClearMemory)
        .Method("AddSearchPath", &Util::AddSearchPath)
        .Method("GetFinalPath", &Util::GetFinalPath, lua::Defaults(false))
        .Method("GetRelativePath", &Util::GetRelativePath)
        .Method("GetFileText", &Util::GetFileText)
        .Method("AppContentPath", &Util::AppContentPath)
        .Method("Log", &Util::Log)
        .Method("LogWarning", &Util::LogWarning)
        .Method("LogError", &Util::LogError)
        .Method("readJson", &Util::readJson)
        .Method("writeJson", &Util::writeJson)
        .Method("encryptStr", &Util::encryptStr)
        .Method("decryptStr", &Util::decryptStr)
        .Method("CheckRuntimeFile", &Util::CheckRuntimeFile)
        .Method("CallMethod",
                [](const std::string& module, const std::string& func, const lua::VarArgs& args) {
                    return Util::CallMethod(module, func, lua::LuaValue::Array(args.begin(), args.end()));
                })
        .Method("CheckEnvironment", &Util::CheckEnvironment)
        .Method("SendEmail", &Util::SendEmail)
        .Method("isInstalled", &Util::isInstalled)
        .Method("GetAppVersion", &Util::GetAppVersion)
        .Method("GetUUIDInIOS", &Util::GetUUIDInIOS)
        .Method("GetUniqueID", &Util::GetUniqueID)
        .Method("GetPlatformName", &Util::GetPlatformName)
        .Method("GetInch", &Util::GetInch)
        .Method("GetPowerOnTime", &Util::GetPowerOnTime)
        .Constructor<>()
        .Property("DataPath", &Util::DataPath, ReadOnly)
        .Property("NetAvailable", &Util::NetAvailable, ReadOnly)
        .Property("IsWifi", &Util::IsWifi, ReadOnly)
        .Property("SystemLanguage", &Util::SystemLanguage, ReadOnly);
}

} // namespace velmor
