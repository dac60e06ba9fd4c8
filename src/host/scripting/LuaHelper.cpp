/*
 * Static entry points that scripts use to reach the host. The manager getters and GetType share
 * one lookup, which asks the application facade for a manager by its registered name on each call
 * and keeps nothing here. GetType then goes through the Lua manager's state, while the two relays
 * need no manager and pass their data straight to the function they are given.
 */
#include "host/scripting/LuaHelper.h"

#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/core/Util.h"
#include "host/network/NetworkManager.h"
#include "host/resources/PanelManager.h"
#include "host/resources/ResourceManager.h"
#include "host/resources/SoundManager.h"
#include "host/scripting/LuaManager.h"
#include "platform/lua/Glue.h"

namespace velmor {

namespace lua = platform::lua;

namespace {
template <class T>
T* Find(const char* name) {
    return AppFacade::Instance().GetManager<T>(name);
}

// Text length as the scripts' string type counts it: UTF-16 code units.
size_t Utf16Length(const std::string& s) {
    // Counts lead bytes only, and a lead byte of 0xF0 or above counts twice: one ASCII letter, one
    // two-byte letter and one four-byte character are 7 bytes but give 1 + 1 + 2 = 4.
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) == 0x80) continue; // continuation byte
        n += c >= 0xF0 ? 2 : 1;           // four-byte sequences are surrogate pairs
    }
    return n;
}
} // namespace

lua::LuaValue LuaHelper::GetType(const std::string& classname) {
    LuaManager* manager = Find<LuaManager>(ManagerName::Lua);
    // The manager can exist without a state, so both are checked before the state is dereferenced.
    if (!manager || !manager->GetLuaState() || classname.empty()) return {};
    lua::LuaState& state = *manager->GetLuaState();
    // Only classes the binder registered count as the host's types.
    if (!state.Core().classes.FindByFullName(classname)) return {};
    return state.GetGlobal(classname);
}

PanelManager* LuaHelper::GetPanelManager() { return Find<PanelManager>(ManagerName::Panel); }
ResourceManager* LuaHelper::GetResManager() { return Find<ResourceManager>(ManagerName::Resource); }
NetworkManager* LuaHelper::GetNetManager() { return Find<NetworkManager>(ManagerName::Network); }
SoundManager* LuaHelper::GetSoundManager() { return Find<SoundManager>(ManagerName::Sound); }
// GetGameManager is defined by the start-up subsystem (startup/GameManager.cpp).

void LuaHelper::OnCallLuaFunc(const std::vector<uint8_t>& data, const lua::LuaFunction& func) {
    lua::LuaFunction f = func;
    if (f.IsLive()) f.Call(data);
    // Logged after the call, so a Lua error thrown by the function skips this line; OnJsonCallFunc
    // logs first and keeps its line.
    Util::LogWarning("OnCallLuaFunc length:>>" + std::to_string(data.size()));
}

void LuaHelper::OnJsonCallFunc(const std::string& data, const lua::LuaFunction& func) {
    Util::LogWarning("OnJsonCallback data:>>" + data + " lenght:>>" + std::to_string(Utf16Length(data)));
    lua::LuaFunction f = func;
    if (f.IsLive()) f.Call(data);
}

} // namespace velmor
