/*
 * Gives each new object a process-wide serial and a shared token pointing back at it, which the
 * destructor clears for surviving handles.
 */
#include "platform/engine/Object.h"

#include <atomic>

namespace velmor::platform {

namespace {
std::atomic<uint64_t> g_NextSerial{1};
}

Object::Object() : m_Serial(g_NextSerial.fetch_add(1, std::memory_order_relaxed)), m_Token(std::make_shared<ObjectToken>()) {
    m_Token->object = this;
}

Object::~Object() { m_Token->object = nullptr; }

std::string Object::ToString() const { return m_Name + " (" + KindName() + ")"; }

} // namespace velmor::platform
