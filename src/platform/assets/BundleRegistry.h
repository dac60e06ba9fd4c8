#pragma once
// The bundles open in one application context, by bundle path, and the component types
// their templates may use. Templates resolve references into other bundles here, so a
// referenced bundle must be open (loaded as a dependency) when the template is used.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/ComponentTypes.h"

namespace velmor::platform {

class Bundle;

class BundleRegistry {
public:
    ComponentTypes& Components() { return m_Components; }
    const ComponentTypes& Components() const { return m_Components; }

    // The open bundle with this path; with several, the first opened. nullptr when none.
    Bundle* Find(const std::string& path) const;
    size_t OpenCount() const;
    // Instance ids of the bundles opened here and of their assets. Thread-safe.
    int64_t NextObjectId() { return m_NextObjectId.fetch_add(1, std::memory_order_relaxed); }

private:
    friend class Bundle;
    void Add(Bundle* bundle);
    void Remove(Bundle* bundle);

    ComponentTypes m_Components;
    std::map<std::string, std::vector<Bundle*>> m_Open;
    std::atomic<int64_t> m_NextObjectId{1};
};

} // namespace velmor::platform
