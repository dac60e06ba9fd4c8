#include "host/core/Controller.h"

#include <algorithm>

#include "host/core/AppContext.h"

namespace velmor {

namespace {
std::mutex g_StaticSyncRoot; // guards creation of each application's single controller
}

Controller::Controller() { InitializeController(); }

void Controller::InitializeController() {
    m_commandMap.clear();
    m_viewCmdMap.clear();
}

Controller& Controller::Instance() {
    AppContext& ctx = AppContext::Current();
    if (Controller* c = ctx.controller.load(std::memory_order_acquire)) return *c;
    std::lock_guard lock(g_StaticSyncRoot);
    if (Controller* c = ctx.controller.load(std::memory_order_acquire)) return *c;
    ctx.ownedController = std::make_unique<Controller>();
    ctx.controller.store(ctx.ownedController.get(), std::memory_order_release);
    return *ctx.ownedController;
}

void Controller::RegisterCommand(const std::string& commandName, CommandType commandType) {
    std::lock_guard lock(m_syncRoot);
    m_commandMap[commandName] = std::move(commandType);
}

bool Controller::HasCommand(const std::string& commandName) {
    std::lock_guard lock(m_syncRoot);
    return m_commandMap.count(commandName) != 0;
}

void Controller::RemoveCommand(const std::string& commandName) {
    std::lock_guard lock(m_syncRoot);
    m_commandMap.erase(commandName);
}

Controller::ViewEntry* Controller::FindEntry(IView* view) {
    for (auto& e : m_viewCmdMap)
        if (e.view == view) return &e;
    return nullptr;
}

void Controller::RegisterViewCommand(IView* view, const std::vector<std::string>& commandNames) {
    std::lock_guard lock(m_syncRoot);
    if (ViewEntry* e = FindEntry(view)) {
        for (const auto& n : commandNames)
            if (std::find(e->names.begin(), e->names.end(), n) == e->names.end()) e->names.push_back(n);
        return;
    }
    std::shared_ptr<platform::ObjectToken> life;
    if (auto* object = dynamic_cast<platform::Object*>(view)) life = object->Token();
    m_viewCmdMap.push_back({view, std::move(life), commandNames}); // duplicates in the array stay
}

void Controller::RemoveViewCommand(IView* view, const std::vector<std::string>& commandNames) {
    std::lock_guard lock(m_syncRoot);
    ViewEntry* e = FindEntry(view);
    if (!e) return;
    for (const auto& n : commandNames) {
        auto it = std::find(e->names.begin(), e->names.end(), n);
        if (it != e->names.end()) e->names.erase(it);
    }
}

std::vector<std::string> Controller::ViewCommands(IView* view) {
    std::lock_guard lock(m_syncRoot);
    ViewEntry* e = FindEntry(view);
    return e ? e->names : std::vector<std::string>{};
}

void Controller::ExecuteCommand(IMessage& note) {
    CommandFactory make;
    std::vector<std::pair<IView*, std::shared_ptr<platform::ObjectToken>>> views;
    {
        std::lock_guard lock(m_syncRoot);
        auto it = m_commandMap.find(note.Name());
        if (it != m_commandMap.end()) {
            make = it->second.make;
        } else {
            for (const auto& e : m_viewCmdMap)
                if (std::find(e.names.begin(), e.names.end(), note.Name()) != e.names.end()) views.emplace_back(e.view, e.life);
        }
    }
    // Commands and views run outside the lock: they may send or (un)register.
    if (make) {
        if (std::unique_ptr<ICommand> instance = make()) instance->Execute(note);
        return;
    }
    for (auto& [view, life] : views)
        if (!life || life->object) view->OnMessage(note);
}

} // namespace velmor
