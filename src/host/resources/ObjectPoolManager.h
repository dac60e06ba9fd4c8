#pragma once
#include "host/core/Manager.h"

namespace velmor {

// The object pool manager: named pools of scene objects and plain objects.
class ObjectPoolManager : public Manager {
public:
    const char* KindName() const override { return "ObjectPoolManager"; }
};

} // namespace velmor
