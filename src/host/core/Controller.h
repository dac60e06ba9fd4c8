#pragma once
// The controller maps a notification name either to a command class (a fresh instance runs
// each time the name is sent) or to the views subscribed to it. A name bound to a command
// never reaches views. Thread-safe: both maps are guarded by one lock, held only inside the
// controller's own operations, never while a command or a view runs.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/core/IController.h"
#include "platform/engine/Object.h"

namespace velmor {

class Controller : public IController {
public:
    Controller();

    // The single controller of the current application, created on first use under a
    // static lock.
    static Controller& Instance();

    void RegisterCommand(const std::string& commandName, CommandType commandType) override;
    void RegisterViewCommand(IView* view, const std::vector<std::string>& commandNames) override;
    void ExecuteCommand(IMessage& note) override;
    void RemoveCommand(const std::string& commandName) override;
    void RemoveViewCommand(IView* view, const std::vector<std::string>& commandNames) override;
    bool HasCommand(const std::string& commandName) override;

    template <class T>
    void RegisterCommand(const std::string& commandName) {
        RegisterCommand(commandName, CommandOf<T>(commandName));
    }

    // The names a view is subscribed to, in order (empty when it has no entry).
    std::vector<std::string> ViewCommands(IView* view);

protected:
    virtual void InitializeController();

private:
    struct ViewEntry {
        IView* view;
        // Views that are engine objects may be destroyed while subscribed; they are then
        // skipped instead of called through a dangling pointer.
        std::shared_ptr<platform::ObjectToken> life;
        std::vector<std::string> names;
    };
    ViewEntry* FindEntry(IView* view);

    std::map<std::string, CommandType> m_commandMap;
    std::vector<ViewEntry> m_viewCmdMap; // in order of first registration; entries are never removed
    std::mutex m_syncRoot;
};

} // namespace velmor
