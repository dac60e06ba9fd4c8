#pragma once
// The binder, for a port's own classes and functions: the declarative form the host's own
// faces use.
//
//   app.Bind([](velmor::Bindings& r) {
//       r.Class<Counter>("Port", "Counter")
//           .Constructor<>()
//           .Method("Add", &Counter::Add)
//           .Property("Total", &Counter::Total);
//       r.Library("Port", "Device").Method("Battery", &BatteryLevel);
//   });
//
// Classes become tables at their namespace (`Port.Counter.New()`), instance methods take
// the object first (`c:Add(2)`); overloads (velmor::lua::Overloads), defaults
// (velmor::lua::Defaults), properties, constants and enumerations work as the header below
// describes. A C++ exception thrown by a bound function becomes a Lua error with its message.
#include "velmor/Application.h"
#include "platform/lua/Registry.h"

namespace velmor {
namespace lua = platform::lua;
}
