#pragma once
// The lookup behind Base's manager accessors, for the files that define them.
#include "host/core/AppFacade.h"
#include "host/core/Base.h"
#include "host/core/ManagerName.h"

namespace velmor {

template <class T>
T* Base::Cached(platform::Ref<T>& cache, const char* name) {
    if (!cache) cache = platform::Ref<T>(facade().GetManager<T>(name));
    return cache.Get();
}

} // namespace velmor
