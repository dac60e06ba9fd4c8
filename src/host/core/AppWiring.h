#pragma once
// The parts of an application that core cannot name, because they live in the subsystems
// above it: the managers the start-up command creates, the commands of those subsystems,
// the script component of instantiated templates, and the binding of the host's classes
// for the scripts. The program that assembles the
// application (the player, the tests: host/app/HostAssembly.h) fills this state before
// start-up; an application without it starts with no managers and binds no classes.
#include <functional>
#include <string>

namespace velmor::platform {
class ComponentTypes;
class SceneObject;
} // namespace velmor::platform
namespace velmor::platform::lua {
class LuaTable;
class Registry;
} // namespace velmor::platform::lua

namespace velmor {

class AppFacade;

struct AppWiring {
    // Registers the subsystems' commands (the socket command under "DispatchMessage").
    std::function<void(AppFacade&)> registerCommands;
    // Adds every manager in its fixed order; called once the "GameManager" object exists.
    std::function<void(AppFacade&)> addManagers;
    // Adds the script component to `object`, registers `luaTable` on it (its Awake runs
    // inside) and sets its bundle name to `abName`.
    std::function<void(platform::SceneObject& object, const platform::lua::LuaTable& luaTable, const std::string& abName)>
        attachScript;
    // Adds the host's own template component types (the widgets) to a registry.
    std::function<void(platform::ComponentTypes&)> registerComponentTypes;
    // Binds the exported classes into a new Lua state, in the scripts' registration order.
    std::function<void(platform::lua::Registry&)> bindClasses;
};

} // namespace velmor
