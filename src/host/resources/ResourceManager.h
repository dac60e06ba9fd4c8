#pragma once
#include "host/core/Manager.h"

namespace velmor {

// The resource manager: bundles, their dependencies and reference counts.
class ResourceManager : public Manager {
public:
    const char* KindName() const override { return "ResourceManager"; }
};

} // namespace velmor
