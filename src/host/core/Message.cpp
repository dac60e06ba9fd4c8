#include "host/core/Message.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

namespace velmor {

namespace {
// The kind of a body that has no text form of its own, in plain words: the type's own name
// without namespaces or template arguments, split into lower-case words ("SocketEvent" gives
// "socket event"). A type without a plain name (a lambda, say) is an "object".
std::string KindInWords(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    name = name.substr(0, name.find('<'));
    if (size_t colons = name.rfind("::"); colons != std::string::npos) name = name.substr(colons + 2);
    std::string words;
    for (size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c) && c != '_') return "object";
        if (c == '_') c = ' ';
        // A word starts at an upper-case letter after a lower-case one or a digit, and at the
        // last capital of a run followed by a lower-case letter ("HTTPRequest": "http request").
        bool upper = std::isupper(c);
        bool afterLower = i > 0 && (std::islower(static_cast<unsigned char>(name[i - 1])) ||
                                    std::isdigit(static_cast<unsigned char>(name[i - 1])));
        bool endsCapitals = i > 0 && std::isupper(static_cast<unsigned char>(name[i - 1])) && i + 1 < name.size() &&
                            std::islower(static_cast<unsigned char>(name[i + 1]));
        if (upper && (afterLower || endsCapitals) && !words.empty() && words.back() != ' ') words += ' ';
        words += static_cast<char>(std::tolower(c));
    }
    return words.empty() ? "object" : words;
}
} // namespace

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
    return KindInWords(body.type());
}

std::string Message::ToString() const {
    return "Notification Name: " + m_name + "\nBody:" + BodyText(m_body) + "\nType:" + (m_type ? *m_type : "null");
}

} // namespace velmor
