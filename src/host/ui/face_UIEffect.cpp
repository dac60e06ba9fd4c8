// The scripts' faces of UIEffectBatch and UIEffectMask (global table). The replacement
// table belongs to the running application.
#include "host/core/AppContext.h"
#include "host/ui/UIEffect.h"
#include "host/ui/WidgetFaces.h"
#include "platform/lua/Registry.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIRectangle.h"

namespace velmor {

namespace lua = platform::lua;

namespace {
void ReplaceShader(const std::string& ori, const std::string& replace) {
    UIEffectBatch::SetReplaceShader(AppContext::Current().GetEngine(), ori, replace);
}
} // namespace

namespace {

void BindUIEffectBatch(lua::Registry& r) {
    using B = UIEffectBatch;
    r.Class<B, platform::Component>("", "UIEffectBatch")
        // The table is the application's: called on the class or on any batch, it fills it.
        .Method("SetReplaceShader",
                lua::Overloads([](const std::string& ori, const std::string& replace) { ReplaceShader(ori, replace); },
                               [](B&, const std::string& ori, const std::string& replace) { ReplaceShader(ori, replace); }))
        .Method("ResetData", &B::ResetData)
        // One number: the base order, the offset kept.
        .Method("SetSortingOrder", lua::Overloads(&B::SetSortingOrder,
                                                  [](B& b, int baseOrder) { b.SetSortingOrder(baseOrder, b.offsetOrder); }))
        .Property("baseOrder", &B::baseOrder)
        .Property("offsetOrder", &B::offsetOrder);
}

void BindUIEffectMask(lua::Registry& r) {
    using M = UIEffectMask;
    r.Class<M, UIEffectBatch>("", "UIEffectMask")
        .Method("SetMaskParam", &M::SetMaskParam)
        .Method("IsRaycastLocationValid",
                [](M& m, platform::Vec2 point, platform::Canvas* camera) { return m.IsRaycastLocationValid(point, camera); },
                lua::Defaults(static_cast<platform::Canvas*>(nullptr)))
        .Property("StencilID", &M::StencilID, lua::ReadOnly)
        .Property("rectTransform", [](M& m) { return m.rectTransform(); }, lua::ReadOnly);
}

} // namespace

// Places in the global table's registration order (WidgetFaces.h).
void AddUIEffectFaces(WidgetFaces& faces) {
    faces.Add(90, BindUIEffectBatch);
    faces.Add(100, BindUIEffectMask);
}

} // namespace velmor
