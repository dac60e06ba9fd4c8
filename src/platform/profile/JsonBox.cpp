/*
 * Gives a heap-held JSON value the behaviour of a plain one: copies clone it and moves swap
 * pointers. Every constructor allocates, so the accessors can dereference without a check.
 */
#include "platform/profile/JsonBox.h"

#include <nlohmann/json.hpp>

namespace velmor::platform {

JsonBox::JsonBox() : m_Value(std::make_unique<nlohmann::json>(nlohmann::json::object())) {}
JsonBox::JsonBox(nlohmann::json value) : m_Value(std::make_unique<nlohmann::json>(std::move(value))) {}
JsonBox::JsonBox(const JsonBox& other) : m_Value(std::make_unique<nlohmann::json>(*other.m_Value)) {}
// The moved-from box keeps a value of its own, so it is never empty.
JsonBox::JsonBox(JsonBox&& other) : m_Value(std::make_unique<nlohmann::json>()) { m_Value.swap(other.m_Value); }
JsonBox& JsonBox::operator=(const JsonBox& other) {
    *m_Value = *other.m_Value;
    return *this;
}
JsonBox& JsonBox::operator=(JsonBox&& other) noexcept {
    m_Value.swap(other.m_Value);
    return *this;
}
JsonBox& JsonBox::operator=(nlohmann::json value) {
    *m_Value = std::move(value);
    return *this;
}
// Defaulted here because unique_ptr needs the complete json type to delete it.
JsonBox::~JsonBox() = default;

} // namespace velmor::platform
