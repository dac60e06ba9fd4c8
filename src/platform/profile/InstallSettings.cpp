/*
 * Keeps settings as strings in one map where a later write to a key replaces the earlier one, so
 * the order of calls decides which source wins: load the file first, then apply command line
 * assignments.
 */
#include "platform/profile/InstallSettings.h"

#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace velmor::platform {

std::string InstallSettings::Get(const std::string& key, const std::string& fallback) const {
    auto it = m_Values.find(key);
    return it == m_Values.end() ? fallback : it->second;
}

std::optional<std::string> InstallSettings::Find(const std::string& key) const {
    auto it = m_Values.find(key);
    if (it == m_Values.end()) return std::nullopt;
    return it->second;
}

void InstallSettings::LoadFile(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read settings file '" + file + "'");
    // With exceptions off a syntax error yields a discarded value, so the parser's message, which
    // can quote the text, never appears.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw std::runtime_error("settings file '" + file + "' is not a JSON object");
    for (auto it = j.begin(); it != j.end(); ++it) {
        // Numbers and booleans are stored as their JSON text: 8080 becomes "8080".
        if (it->is_string()) m_Values[it.key()] = it->get<std::string>();
        else if (it->is_number() || it->is_boolean()) m_Values[it.key()] = it->dump();
        else throw std::runtime_error("settings file '" + file + "': the value of '" + it.key() + "' must be a string");
    }
}

void InstallSettings::SetFromAssignment(const std::string& assignment) {
    auto eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) throw std::invalid_argument("a setting must look like key=value");
    // Only the first "=" splits: "a=b=c" stores "b=c" under "a".
    m_Values[assignment.substr(0, eq)] = assignment.substr(eq + 1);
}

} // namespace velmor::platform
