#include "host/core/Message.h"

#include <cstdint>
#include <memory>

#include <fmt/format.h>

namespace velmor {

std::string BodyText(const std::any& body) {
    if (!body.has_value()) return "null";
    if (auto* s = std::any_cast<std::string>(&body)) return *s;
    if (auto* s = std::any_cast<const char*>(&body)) return *s ? *s : "null";
    if (auto* v = std::any_cast<int>(&body)) return std::to_string(*v);
    if (auto* v = std::any_cast<int64_t>(&body)) return std::to_string(*v);
    if (auto* v = std::any_cast<double>(&body)) return fmt::format("{}", *v);
    if (auto* v = std::any_cast<float>(&body)) return fmt::format("{}", *v);
    if (auto* v = std::any_cast<bool>(&body)) return *v ? "True" : "False";
    if (auto* p = std::any_cast<std::shared_ptr<Printable>>(&body)) return *p ? (*p)->ToString() : "null";
    return body.type().name();
}

std::string Message::ToString() const {
    return "Notification Name: " + m_name + "\nBody:" + BodyText(m_body) + "\nType:" + (m_type ? *m_type : "null");
}

} // namespace velmor
