/*
 * Carries one notification between sender and receivers: a name fixed at construction, a
 * type-erased body and an optional type text. Both setters replace their value in place, so later
 * readers of the same object see the change.
 */
#pragma once
#include <optional>

#include "host/core/IMessage.h"

namespace velmor {

class Message : public IMessage {
public:
    explicit Message(std::string name) : m_name(std::move(name)) {}
    Message(std::string name, std::any body) : m_name(std::move(name)), m_body(std::move(body)) {}
    Message(std::string name, std::any body, std::string type)
        : m_name(std::move(name)), m_type(std::move(type)), m_body(std::move(body)) {}

    const std::string& Name() const override { return m_name; }
    const std::any& Body() const override { return m_body; }
    void SetBody(std::any body) override { m_body = std::move(body); }
    // Null means that no type was given, unlike an empty text; the pointer leads into this
    // message.
    const std::string* Type() const override { return m_type ? &*m_type : nullptr; }
    void SetType(std::string type) override { m_type = std::move(type); }
    // "Notification Name: " + name + "\nBody:" + body or "null" + "\nType:" + type or "null".
    std::string ToString() const override;

private:
    std::string m_name;
    std::optional<std::string> m_type;
    std::any m_body;
};

} // namespace velmor
