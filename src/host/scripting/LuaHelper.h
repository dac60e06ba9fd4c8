#pragma once
// LuaHelper: the scripts' own entry points into the host: manager lookups, host types by
// name, and two relays that hand data to a script function with a warning line.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/lua/LuaReference.h"
#include "platform/lua/LuaValue.h"

namespace velmor {

class PanelManager;
class ResourceManager;
class NetworkManager;
class SoundManager;
class GameManager;

class LuaHelper {
public:
    // The registered Lua class table of the host class with this full name
    // ("Velmor.ResourceManager", "WrapScroll"), or none.
    static platform::lua::LuaValue GetType(const std::string& classname);
    static PanelManager* GetPanelManager();
    static ResourceManager* GetResManager();
    static NetworkManager* GetNetManager();
    static SoundManager* GetSoundManager();
    static GameManager* GetGameManager(); // defined in host/startup/GameManager.cpp
    // Calls func(data) when func is live, then warns "OnCallLuaFunc length:>>" + length.
    static void OnCallLuaFunc(const std::vector<uint8_t>& data, const platform::lua::LuaFunction& func);
    // Warns "OnJsonCallback data:>>" + data + " lenght:>>" + its length, then calls func(data).
    static void OnJsonCallFunc(const std::string& data, const platform::lua::LuaFunction& func);
};

} // namespace velmor
