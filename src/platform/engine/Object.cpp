#include "platform/engine/Object.h"

namespace velmor::platform {

Object::Object() : m_Token(std::make_shared<ObjectToken>()) {
    m_Token->object = this;
}

Object::~Object() { m_Token->object = nullptr; }

std::string Object::ToString() const { return m_Name + " (" + KindName() + ")"; }

} // namespace velmor::platform
