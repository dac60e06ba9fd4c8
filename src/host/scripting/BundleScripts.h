#pragma once
// Scripts inside an opened asset bundle, as the Lua runtime reads them: each script is a
// text asset named "<File>.lua.bytes".
#include "platform/assets/Bundle.h"
#include "platform/lua/ScriptBundle.h"

namespace velmor {

class BundleScripts : public platform::lua::ScriptBundle {
public:
    explicit BundleScripts(platform::BundlePtr bundle) : m_Bundle(std::move(bundle)) {}
    std::optional<std::string> Read(std::string_view name) const override;

private:
    platform::BundlePtr m_Bundle;
};

} // namespace velmor
