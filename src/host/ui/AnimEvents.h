#pragma once
// AnimEvents: lets the end of an animation call a script function once. The clip's end
// event calls animationEnd (by name), which calls completeFunc with no arguments, releases
// it and clears the field, so a function runs at most once per assignment.
#include "platform/engine/Component.h"
#include "platform/lua/LuaReference.h"

namespace velmor {

class AnimEvents : public platform::Component {
public:
    const char* KindName() const override { return "AnimEvents"; }

    platform::lua::LuaFunction completeFunc;

    void animationEnd();

protected:
    void OnCreate() override;
    void OnDestroy() override { completeFunc.Release(); }
};

} // namespace velmor
