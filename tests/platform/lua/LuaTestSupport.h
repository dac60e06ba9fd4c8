#pragma once
// A Lua state with the base script loaded and its logger captured, for the runtime's tests.
// LuaStateTest is the plain fixture; EngineLuaTest adds an engine on the fixed clock (the
// state is destroyed before the engine).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/lua/Lua.h"
#include "support/EngineFixture.h"

namespace velmor::platform::lua {
// Readable values in test failures.
inline void PrintTo(const LuaValue& v, std::ostream* os) { *os << v.ToDisplayString(); }
} // namespace velmor::platform::lua

namespace velmor::test {

namespace lua = platform::lua;

struct CapturedLog {
    std::vector<std::pair<lua::LogLevel, std::string>> lines;
    bool Contains(lua::LogLevel level, std::string_view text) const {
        for (const auto& [l, s] : lines)
            if (l == level && s.find(text) != std::string::npos) return true;
        return false;
    }
};

class LuaHarness {
public:
    LuaHarness() {
        state.Log().SetSink([this](lua::LogLevel level, const std::string& line) { log.lines.emplace_back(level, line); });
        state.Start();
    }

    // Runs `code` as the chunk "test"; errors are thrown as LuaException.
    std::vector<lua::LuaValue> Exec(std::string_view code) { return state.DoString(code, "=test"); }
    lua::LuaValue Eval(std::string_view expression) {
        auto results = Exec("return " + std::string(expression));
        return results.empty() ? lua::LuaValue() : results[0];
    }
    // The message of the Lua error that `code` raises (position included), "" when none.
    std::string ErrorOf(std::string_view code) {
        try {
            Exec(code);
        } catch (const lua::LuaException& e) {
            return e.Message();
        }
        return {};
    }

    lua::LuaState state;
    CapturedLog log;
};

class LuaStateTest : public ::testing::Test, public LuaHarness {};

class EngineLuaTest : public EngineTest, public LuaHarness {};

} // namespace velmor::test
