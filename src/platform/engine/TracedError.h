#pragma once
// An error that carries where it was raised apart from what it says: a script error's
// message and its traceback. Layers below the scripts catch this to log both parts
// (Log().Exception) without naming the scripting runtime.
#include <stdexcept>
#include <string>

namespace velmor::platform {

class TracedError : public std::runtime_error {
public:
    // what() holds both, separated by a line break.
    TracedError(std::string message, std::string traceback)
        : std::runtime_error(traceback.empty() ? message : message + "\n" + traceback),
          m_Message(std::move(message)),
          m_Traceback(std::move(traceback)) {}

    const std::string& Message() const { return m_Message; }
    const std::string& Traceback() const { return m_Traceback; }

private:
    std::string m_Message;
    std::string m_Traceback;
};

} // namespace velmor::platform
