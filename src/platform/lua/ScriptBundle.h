#pragma once
// Script bundles: opened bundles of Lua scripts registered with the runtime under a key.
// The runtime only reads entries by name; the bundle format belongs to whoever opens it.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::platform::lua {

class ScriptBundle {
public:
    virtual ~ScriptBundle() = default;
    // The bytes of entry `name`, or nullopt when the bundle has no such entry.
    virtual std::optional<std::string> Read(std::string_view name) const = 0;
};

// A bundle over entries held in memory (entry name -> bytes).
class MapBundle : public ScriptBundle {
public:
    MapBundle() = default;
    explicit MapBundle(std::map<std::string, std::string, std::less<>> entries) : m_Entries(std::move(entries)) {}
    void Put(std::string name, std::string bytes) { m_Entries[std::move(name)] = std::move(bytes); }
    std::optional<std::string> Read(std::string_view name) const override {
        auto it = m_Entries.find(name);
        if (it == m_Entries.end()) return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, std::string, std::less<>> m_Entries;
};

} // namespace velmor::platform::lua
