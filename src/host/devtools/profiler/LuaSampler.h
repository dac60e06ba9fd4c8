#pragma once
// Samples the Lua stack with LuaJIT's own profiler (a timer, not a debug hook, so it leaves
// lua_sethook to debuggers and coverage). Each sample reaches the sink on the main thread,
// inside the VM, as the stack from the outermost call to the running function, each frame
// "name (file:line)"; a C function is "[C]". One sampler at a time per process.
#include <functional>
#include <string>
#include <vector>

struct lua_State;

namespace velmor::devtools {

class LuaSampler {
public:
    // `samples` is how many timer ticks the sample stands for (usually 1).
    using Sink = std::function<void(const std::vector<std::string>& stack, int samples)>;
    LuaSampler(lua_State* L, int intervalMs, Sink sink);
    ~LuaSampler(); // stops sampling
    LuaSampler(const LuaSampler&) = delete;
    LuaSampler& operator=(const LuaSampler&) = delete;

    // Splits the profiler's stack dump (levels "name\tfile:line\n", outermost first).
    static std::vector<std::string> ParseStack(const char* dump, size_t length);

private:
    static void OnSample(void* self, lua_State* L, int samples, int vmstate);
    lua_State* m_L;
    Sink m_Sink;
    std::vector<std::string> m_Stack;
};

} // namespace velmor::devtools
