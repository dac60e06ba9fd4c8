#pragma once
#include "host/core/Manager.h"

namespace velmor {

// The panel manager: builds UI panels from templates in bundles.
class PanelManager : public Manager {
public:
    const char* KindName() const override { return "PanelManager"; }
};

} // namespace velmor
