#pragma once
// NameResolver: host names to addresses for the socket clients of the whole process, on one
// thread started by the first name (numeric addresses never come here). The answer is posted
// back to the asking thread's reactor, so the client sees it on its own thread.
#include <sys/socket.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Reactor.h"

namespace velmor {

struct ResolvedAddresses {
    std::vector<sockaddr_storage> addresses; // in the resolver's order
    std::string error;                       // set when there are none
};

class NameResolver {
public:
    using Answer = std::function<void(ResolvedAddresses)>;
    // Resolves `host` (port `port`, TCP) and runs `answer` on `reactor`'s thread at its next
    // Poll; nothing runs when that thread has ended meanwhile.
    static void Resolve(const std::string& host, int port, platform::Reactor& reactor, Answer answer);
    // A numeric IPv4 or IPv6 address, parsed without the resolver; false for a name.
    static bool ParseNumeric(const std::string& host, int port, sockaddr_storage& out);
};

} // namespace velmor
