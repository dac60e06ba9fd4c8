/*
 * Looks up script text in a bundle, returning no value when the bundle is absent, unloaded or
 * lacks that text entry.
 */
#include "host/scripting/BundleScripts.h"

namespace velmor {

std::optional<std::string> BundleScripts::Read(std::string_view name) const {
    std::string entry(name);
    if (!m_Bundle || m_Bundle->IsUnloaded() || !m_Bundle->Contains(entry, platform::AssetKind::Text)) return std::nullopt;
    platform::Bytes data = m_Bundle->ReadData(entry, platform::AssetKind::Text);
    return std::string(data.begin(), data.end());
}

} // namespace velmor
