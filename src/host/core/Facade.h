#pragma once
// The facade fronts the controller and owns the registry of managers: components on the
// persistent "GameManager" scene object (or any object) registered under ManagerName names.
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/core/Controller.h"
#include "host/core/HostErrors.h"
#include "platform/engine/SceneObject.h"

namespace velmor {

class Facade {
public:
    Facade();
    virtual ~Facade() = default;

    virtual void InitFramework();
    virtual void RegisterCommand(const std::string& commandName, CommandType commandType);
    virtual void RemoveCommand(const std::string& commandName);
    virtual bool HasCommand(const std::string& commandName);

    template <class T>
    void RegisterCommand(const std::string& commandName) {
        RegisterCommand(commandName, CommandOf<T>(commandName));
    }
    void RegisterMultiCommand(const CommandType& commandType, const std::vector<std::string>& commandNames);
    void RemoveMultiCommand(const std::vector<std::string>& commandNames);

    // Builds Message(message, body) and dispatches it now, on the calling thread; returns
    // when every command and view has run.
    void SendMessageCommand(const std::string& message, std::any body = {});

    // The scene object that holds the managers, looked up by the name "GameManager" on
    // first use and again whenever the cached one has been destroyed. nullptr when absent.
    static platform::SceneObject* AppGameManager();

    // Adds a new T to AppGameManager and registers it, unless the name is taken (then the
    // registered manager stays and nothing is created). T's creation hook runs inside this
    // call. Throws NullObjectError when there is no "GameManager" object.
    template <class T>
    void AddManager(const std::string& typeName) {
        if (IsRegistered(typeName)) return;
        platform::SceneObject* holder = AppGameManager();
        if (!holder) throw NullObjectError("cannot add the manager \"" + typeName + "\": there is no \"GameManager\" scene object");
        // The creation hook runs inside AddComponent, before the registration.
        platform::Component* added = holder->AddComponent(std::make_unique<T>());
        Register(typeName, added, nullptr);
    }
    // Registers any object under the name if the name is free.
    void AddManager(const std::string& typeName, platform::Object* object);
    void AddManager(const std::string& typeName, std::shared_ptr<platform::Object> object);

    // The object registered under the name as a T; nullptr when the name is not registered
    // (or its object is gone); InvalidCastError when the object is not a T.
    template <class T>
    T* GetManager(const std::string& typeName) const {
        platform::Object* o = Lookup(typeName);
        if (!o) return nullptr;
        T* t = dynamic_cast<T*>(o);
        if (!t) throw InvalidCastError("the manager \"" + typeName + "\" is not a " + DemangledName(typeid(T)));
        return t;
    }
    platform::Object* Lookup(const std::string& typeName) const;
    // Changes whenever a manager is registered or removed: lookups may be cached against it.
    std::uint64_t RegistryVersion() const;
    // Destroys the registered object when it is a component, then unregisters the name.
    void RemoveManager(const std::string& typeName);

protected:
    IController* m_controller = nullptr;

private:
    bool IsRegistered(const std::string& typeName) const;
    void Register(const std::string& typeName, platform::Object* object, std::shared_ptr<platform::Object> owned);
    static std::string DemangledName(const std::type_info& type);
};

} // namespace velmor
