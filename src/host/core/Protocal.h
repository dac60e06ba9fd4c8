#pragma once
// Socket event codes reported by the socket client and forwarded to the scripts.
#include <cstdint>

namespace velmor {

struct Protocal {
    static constexpr int32_t Connect = 101;    // connection established
    static constexpr int32_t Exception = 102;  // the connection failed or broke with an error
    static constexpr int32_t Disconnect = 103; // the connection was closed
};

} // namespace velmor
