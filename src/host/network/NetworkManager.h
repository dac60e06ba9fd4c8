#pragma once
#include "host/core/Manager.h"

namespace velmor {

// The network manager: owns the socket client and hands socket events to the scripts.
class NetworkManager : public Manager {
public:
    const char* KindName() const override { return "NetworkManager"; }
};

} // namespace velmor
