#pragma once
// Installation settings: values fixed per installed package (the web server host, the
// cipher passphrase, service ids and keys). Read from the package's settings file (a flat
// JSON object of strings), overridable on the command line; defaults carry the build's
// values. Values may be secrets: nothing here ever logs or prints a value.
#include <map>
#include <optional>
#include <string>

namespace velmor::platform {

class InstallSettings {
public:
    // The value for `key`, or `fallback` when the key is not set.
    std::string Get(const std::string& key, const std::string& fallback = {}) const;
    std::optional<std::string> Find(const std::string& key) const;
    void Set(const std::string& key, std::string value) { m_Values[key] = std::move(value); }
    bool Has(const std::string& key) const { return m_Values.count(key) != 0; }

    // Merges a settings file over the current values. Throws std::runtime_error naming the
    // file (never its content) when it is unreadable or not an object of strings.
    void LoadFile(const std::string& file);
    // Merges "key=value"; throws std::invalid_argument when there is no "=".
    void SetFromAssignment(const std::string& assignment);

private:
    std::map<std::string, std::string> m_Values;
};

} // namespace velmor::platform
