#pragma once
// A notification: a name with an optional body and type.
#include <any>
#include <string>

namespace velmor {

class IMessage {
public:
    virtual ~IMessage() = default;
    virtual const std::string& Name() const = 0;
    virtual const std::any& Body() const = 0;
    virtual void SetBody(std::any body) = 0;
    virtual const std::string* Type() const = 0; // nullptr: none
    virtual void SetType(std::string type) = 0;
    virtual std::string ToString() const = 0;
};

// A body whose text form is its own (bodies that are not strings or numbers).
class Printable {
public:
    virtual ~Printable() = default;
    virtual std::string ToString() const = 0;
};

// The text form of a body: strings as they are, numbers and booleans in their usual
// form, Printable objects (held by shared_ptr) by their ToString, "null" for none; any other
// body by its kind in plain words (a socket event gives "socket event").
std::string BodyText(const std::any& body);

} // namespace velmor
