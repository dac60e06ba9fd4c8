/*
 * Keeps the open bundles in one list per path, in the order they were added, so that a lookup gets
 * the earliest one still open.
 */
#include "platform/assets/BundleRegistry.h"

#include <algorithm>

#include "platform/assets/Bundle.h"

namespace velmor::platform {

Bundle* BundleRegistry::Find(const std::string& path) const {
    auto it = m_Open.find(path);
    return it == m_Open.end() || it->second.empty() ? nullptr : it->second.front();
}

size_t BundleRegistry::OpenCount() const {
    size_t n = 0;
    for (auto& [path, list] : m_Open) n += list.size();
    return n;
}

void BundleRegistry::Add(Bundle* bundle) { m_Open[bundle->Path()].push_back(bundle); }

// Works only while the bundle's path is what it was at Add.
void BundleRegistry::Remove(Bundle* bundle) {
    auto it = m_Open.find(bundle->Path());
    if (it == m_Open.end()) return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), bundle), list.end());
    if (list.empty()) m_Open.erase(it);
}

} // namespace velmor::platform
