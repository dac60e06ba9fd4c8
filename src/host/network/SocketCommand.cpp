/*
 * Forwards one socket notification to the scripts, handing over its whole batch when the
 * dispatcher accepts it and otherwise making a single call by name.
 */
#include "host/network/SocketCommand.h"

#include <any>

#include "host/core/Util.h"
#include "host/network/SocketDispatcher.h"
#include "host/network/SocketEventQueue.h"

namespace velmor {

void SocketCommand::Execute(IMessage& message) {
    const auto* event = std::any_cast<SocketEvent>(&message.Body());
    if (!event) return;
    // False comes back before the batch is claimed, so this event alone is sent below.
    if (event->batch && SocketDispatcher::Dispatch(*event->batch)) return;
    using platform::lua::LuaValue;
    const LuaValue args[] = {LuaValue(event->code), LuaValue::HandOver(event->data)};
    Util::CallMethod("Network", "OnSocket", args);
}

} // namespace velmor
