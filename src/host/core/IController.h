#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/ICommand.h"
#include "host/core/IView.h"

namespace velmor {

// Makes a fresh command for each dispatch; nullptr when the class is not a command.
using CommandFactory = std::function<std::unique_ptr<ICommand>()>;

// A command "class": how to make one, and its name for diagnostics.
struct CommandType {
    CommandFactory make;
    std::string name;
    explicit operator bool() const { return static_cast<bool>(make); }
};

// The CommandType of class T. A class that is not an ICommand yields a factory that makes
// nothing, so sending its name does nothing.
template <class T>
CommandType CommandOf(std::string name = {}) {
    if constexpr (std::is_base_of_v<ICommand, T>) return {[] { return std::unique_ptr<ICommand>(new T()); }, std::move(name)};
    else return {[] { T unused; (void)unused; return std::unique_ptr<ICommand>(); }, std::move(name)};
}

class IController {
public:
    virtual ~IController() = default;
    virtual void RegisterCommand(const std::string& commandName, CommandType commandType) = 0;
    virtual void RegisterViewCommand(IView* view, const std::vector<std::string>& commandNames) = 0;
    virtual void ExecuteCommand(IMessage& note) = 0;
    virtual void RemoveCommand(const std::string& commandName) = 0;
    virtual void RemoveViewCommand(IView* view, const std::vector<std::string>& commandNames) = 0;
    virtual bool HasCommand(const std::string& commandName) = 0;
};

} // namespace velmor
