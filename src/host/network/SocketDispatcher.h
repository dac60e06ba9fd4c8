#pragma once
// SocketDispatcher: hands a frame's socket events to the scripts in one call into Lua.
//
// The per-event path (the facade's "DispatchMessage", SocketCommand, Util::CallMethod) costs a
// notification, a command, a lookup by name and a userdata per event. Under LuaJIT the socket
// command instead passes the whole batch to a Lua-side loop that calls Network.OnSocket(code,
// buffer) once per event, in queue order, looking Network.OnSocket up again for every event as
// a call by name would. A missing function is logged and its event consumed; an error raised by
// Network.OnSocket leaves the loop with that event consumed, the rest back on the queue, and
// comes out of Dispatch as the LuaException CallFunction would throw.
//
// Received messages reach the scripts as byte views: small Lua tables over the frames of a run,
// copied once per run into one Lua string that the views share, with the operations of
// ByteBuffer, the same results and the same error texts (reads past the end, negative counts,
// writes, use after Close). The scripts' buffer is theirs to keep (the string lives as long as
// a view does); a view that is not kept costs no allocation once LuaJIT compiles the loop.
// tostring gives "Velmor.ByteBuffer"; type() says "table". A view handed
// back to the host (NetworkManager.AddEvent, SendMessage) is turned into a read-mode
// ByteBuffer at its position, and a view fed back through AddEvent returns to the scripts as
// the same object.
//
// Who gets the batch: NetworkManager sends the frame's first event through the facade as
// usual, carrying the batch. Only SocketCommand, the command the start-up registers under
// "DispatchMessage", claims it; any other command registered in its place, or views when no
// command is, sees that event and then every following one as its own notification, exactly
// as before. Without LuaJIT's FFI, or with no Lua state, Dispatch declines and the per-event
// path runs.
#include "host/network/SocketEventQueue.h"

namespace velmor {

class SocketDispatcher {
public:
    // Dispatches the rest of `batch` to Network.OnSocket and returns true, or returns false
    // having done nothing (no Lua state, no FFI). Main thread only.
    static bool Dispatch(SocketBatch& batch);
};

} // namespace velmor
