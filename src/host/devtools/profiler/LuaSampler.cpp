#include "host/devtools/profiler/LuaSampler.h"

#include <lua.hpp>
#include <luajit.h>

#include <string_view>

namespace velmor::devtools {

LuaSampler::LuaSampler(lua_State* L, int intervalMs, Sink sink) : m_L(L), m_Sink(std::move(sink)) {
    const std::string mode = "i" + std::to_string(intervalMs);
    luaJIT_profile_start(m_L, mode.c_str(), &LuaSampler::OnSample, this);
}

LuaSampler::~LuaSampler() { luaJIT_profile_stop(m_L); }

std::vector<std::string> LuaSampler::ParseStack(const char* dump, size_t length) {
    std::vector<std::string> frames;
    std::string_view rest(dump, length);
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view level = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        size_t tab = level.find('\t');
        std::string_view name = level.substr(0, tab);
        std::string_view where = tab == std::string_view::npos ? std::string_view() : level.substr(tab + 1);
        // C functions show as their address.
        if (name.starts_with("@0x") || name.empty()) frames.emplace_back("[C]");
        else frames.push_back(std::string(name) + " (" + std::string(where) + ")");
    }
    return frames;
}

void LuaSampler::OnSample(void* self, lua_State* L, int samples, int /*vmstate*/) {
    auto* sampler = static_cast<LuaSampler*>(self);
    size_t length = 0;
    // Outermost level first ("p": module names with their whole path).
    const char* dump = luaJIT_profile_dumpstack(L, "pf\tl\n", -64, &length);
    sampler->m_Stack = ParseStack(dump, length);
    if (!sampler->m_Stack.empty()) sampler->m_Sink(sampler->m_Stack, samples);
}

} // namespace velmor::devtools
