/*
 * Takes over a bundle handle and stores its starting reference count as given, without a range
 * check, then traces it.
 */
#include "host/resources/AssetBundleInfo.h"

#include "host/core/Util.h"

namespace velmor {

AssetBundleInfo::AssetBundleInfo(platform::BundlePtr assetBundle, const std::string& name, int32_t referencedCount)
    : m_AssetBundle(std::move(assetBundle)), m_ReferencedCount(referencedCount) {
    Util::Log("AssetBundleInfo RefrencedCount init " + name + " : " + std::to_string(m_ReferencedCount));
}

} // namespace velmor
