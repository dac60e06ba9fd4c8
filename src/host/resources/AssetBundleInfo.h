#pragma once
// The record of one loaded bundle and the references held on it.
#include <cstdint>
#include <string>

#include "platform/assets/Bundle.h"

namespace velmor {

class AssetBundleInfo {
public:
    // Traces "AssetBundleInfo RefrencedCount init " + name + " : " + count; the name serves
    // for that line only.
    AssetBundleInfo(platform::BundlePtr assetBundle, const std::string& name, int32_t referencedCount = 1);

    platform::BundlePtr m_AssetBundle;
    // References held on the bundle; may reach zero or less (see ResourceManager.h).
    int32_t m_ReferencedCount;
};

} // namespace velmor
