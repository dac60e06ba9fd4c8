#pragma once
// A pool of plain objects that its user releases into it and takes back, with optional
// hooks called on take and on release. T is a handle type (a pointer, shared_ptr or Ref):
// "the same element" is T's ==, and T{} is none.
//
// The pool makes nothing: Get on an empty pool returns none without calling the hook
// (callers release elements before taking them). countAll is the pool's own count and
// neither Get nor Release changes it. Main thread only.
#include <functional>
#include <utility>
#include <vector>

#include "host/core/Util.h"

namespace velmor {

template <class T>
class ObjectPool {
public:
    using Action = std::function<void(const T&)>;

    explicit ObjectPool(Action actionOnGet = {}, Action actionOnRelease = {})
        : m_ActionOnGet(std::move(actionOnGet)), m_ActionOnRelease(std::move(actionOnRelease)) {}

    int countAll() const { return m_CountAll; }
    int countInactive() const { return static_cast<int>(m_Stack.size()); }
    int countActive() const { return countAll() - countInactive(); }

    // The element last released, or none when the pool is empty.
    T Get() {
        if (m_Stack.empty()) return T{};
        T element = std::move(m_Stack.back());
        m_Stack.pop_back();
        if (m_ActionOnGet) m_ActionOnGet(element);
        return element;
    }

    // A release of the element on top is logged and kept all the same (it is then held twice).
    void Release(T element) {
        if (!m_Stack.empty() && m_Stack.back() == element)
            Util::LogError("Internal error. Trying to destroy object that is already released to pool.");
        if (m_ActionOnRelease) m_ActionOnRelease(element);
        m_Stack.push_back(std::move(element));
    }

private:
    std::vector<T> m_Stack;
    Action m_ActionOnGet;
    Action m_ActionOnRelease;
    int m_CountAll = 0;
};

} // namespace velmor
