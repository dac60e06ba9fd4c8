#include "host/core/Facade.h"

#include <cxxabi.h>

#include <cstdlib>

#include "host/core/AppContext.h"
#include "host/core/Message.h"

namespace velmor {

namespace {
struct ManagerEntry {
    platform::Ref<platform::Object> object;
    std::shared_ptr<platform::Object> owned; // plain objects registered by value
};
// The facade's statics: the cached managers' object and the registry.
struct FacadeState {
    platform::Ref<platform::SceneObject> gameManager;
    std::map<std::string, ManagerEntry> managers;
    std::uint64_t version = 0; // changes with every registration and removal
};
FacadeState& State() { return AppContext::Current().State<FacadeState>(); }
} // namespace

Facade::Facade() { Facade::InitFramework(); }

void Facade::InitFramework() {
    if (!m_controller) m_controller = &Controller::Instance();
}

void Facade::RegisterCommand(const std::string& commandName, CommandType commandType) {
    m_controller->RegisterCommand(commandName, std::move(commandType));
}

void Facade::RemoveCommand(const std::string& commandName) { m_controller->RemoveCommand(commandName); }

bool Facade::HasCommand(const std::string& commandName) { return m_controller->HasCommand(commandName); }

void Facade::RegisterMultiCommand(const CommandType& commandType, const std::vector<std::string>& commandNames) {
    for (const auto& n : commandNames) RegisterCommand(n, commandType);
}

void Facade::RemoveMultiCommand(const std::vector<std::string>& commandNames) {
    for (const auto& n : commandNames) RemoveCommand(n);
}

void Facade::SendMessageCommand(const std::string& message, std::any body) {
    Message note(message, std::move(body));
    m_controller->ExecuteCommand(note);
}

platform::SceneObject* Facade::AppGameManager() {
    FacadeState& s = State();
    if (!s.gameManager) s.gameManager = AppContext::Current().GetEngine().GetScene().Find("GameManager");
    return s.gameManager.Get();
}

bool Facade::IsRegistered(const std::string& typeName) const { return State().managers.count(typeName) != 0; }

void Facade::Register(const std::string& typeName, platform::Object* object, std::shared_ptr<platform::Object> owned) {
    FacadeState& s = State();
    s.managers.emplace(typeName, ManagerEntry{platform::Ref<platform::Object>(object), std::move(owned)});
    ++s.version;
}

std::uint64_t Facade::RegistryVersion() const { return State().version; }

void Facade::AddManager(const std::string& typeName, platform::Object* object) {
    if (!IsRegistered(typeName)) Register(typeName, object, nullptr);
}

void Facade::AddManager(const std::string& typeName, std::shared_ptr<platform::Object> object) {
    if (!IsRegistered(typeName)) Register(typeName, object.get(), object);
}

platform::Object* Facade::Lookup(const std::string& typeName) const {
    const auto& managers = State().managers;
    auto it = managers.find(typeName);
    return it == managers.end() ? nullptr : it->second.object.Get();
}

void Facade::RemoveManager(const std::string& typeName) {
    FacadeState& s = State();
    auto it = s.managers.find(typeName);
    if (it == s.managers.end()) return;
    if (auto* c = dynamic_cast<platform::Component*>(it->second.object.Get())) c->GetEngine().GetScene().DestroyImmediate(c);
    s.managers.erase(typeName);
    ++s.version;
}

std::string Facade::DemangledName(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : type.name();
    std::free(name);
    return out;
}

} // namespace velmor
