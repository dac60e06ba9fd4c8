#pragma once
// The whole application with the real Lua VM (no game package), a script recorder for
// Network.OnSocket, and helpers to run Lua and to build received-message buffers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/core/AppFacade.h"
#include "host/core/LaunchSettings.h"
#include "host/core/ManagerName.h"
#include "host/network/ByteBuffer.h"
#include "host/network/NetworkManager.h"
#include "host/scripting/LuaManager.h"
#include "host/startup/FirstScene.h"
#include "support/AppFixture.h"

namespace velmor {

// Records each call of Network.OnSocket as "code" or "code:fields" in Network.seen.
inline const char* kRecorder = R"(
Network = { seen = {}, calls = 0 }
function Network.OnSocket(code, buffer)
  Network.calls = Network.calls + 1
  local entry = tostring(code)
  table.insert(Network.seen, entry)
  if code == 1001 then
    Network.seen[#Network.seen] = entry .. ":" .. buffer:ReadInt() .. ":" .. buffer:ReadString()
  end
end
function Network.Seen() return table.concat(Network.seen, ";") end
)";

class LuaAppTest : public test::AppTest {
protected:
    void SetUp() override {
        MakeApp();
        app->State<LaunchSettings>().bootGame = false;
        BuildFirstScene(scene());
        engine().Step(); // the entry component starts the application
        lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
        network = AppFacade::Instance().GetManager<NetworkManager>(ManagerName::Network);
        ASSERT_TRUE(lua && lua->GetLuaState() && network);
        lua->GetLuaState()->Start();
        Run(kRecorder);
    }
    void TearDown() override { app.reset(); }

    std::string Run(const std::string& code) {
        auto results = lua->GetLuaState()->DoString(code);
        return results.empty() ? std::string() : results[0].ToDisplayString();
    }
    std::string Seen() { return Run("return Network.Seen()"); }

    static std::shared_ptr<ByteBuffer> Message(std::uint16_t id, std::int32_t i, const std::string& s) {
        ByteBuffer w;
        w.WriteShort(id);
        w.WriteInt(i);
        w.WriteString(s);
        auto b = std::make_shared<ByteBuffer>(w.ToBytes());
        b->ReadShort();
        return b;
    }

    LuaManager* lua = nullptr;
    NetworkManager* network = nullptr;
};


} // namespace velmor
