#pragma once
// Effects inside UI panels.
//
// UIEffectBatch, on the root of a subtree, gives every non-UI renderer below it the sorting
// order baseOrder + offsetOrder (so particles and meshes draw above the panel) and swaps
// material shaders by the application's replacement table. It walks its subtree in every
// late step and treats each object once, the first time it meets it active; an object that
// carries its own batch component is treated by this one, its subtree by its own.
//
// UIEffectMask turns its own graphic into a stencil writer and makes every renderer and
// graphic below it draw only inside that shape. Nested masks each own one more stencil bit
// (values 1, 3, 7, ... 255), eight at most; bits are handed out by count, so masks are made
// outer first and destroyed inner first. It also rejects pointer hits outside its rectangle.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>

#include "platform/engine/Component.h"
#include "platform/ui/EventHandlers.h"
#include "platform/render/Material.h"

namespace velmor::platform {
class Engine;
class Graphic;
class Renderer;
class UIRectangle;
} // namespace velmor::platform

namespace velmor {

// Application-wide state of the effect components (one per engine).
struct UIEffectState {
    std::map<std::string, std::string, std::less<>> replaceShader; // shader name -> shader name
    int accuStencilIDBit = 0;                                        // masks now holding a bit
};

class UIEffectBatch : public platform::Component {
public:
    const char* KindName() const override { return "UIEffectBatch"; }

    int m_nChildrenRecur = 0;
    int baseOrder = 0;
    int offsetOrder = 1;

    // Adds or overwrites an entry of the application's replacement table.
    static void SetReplaceShader(platform::Engine& engine, const std::string& oriShader, const std::string& replaceShader);
    static UIEffectState& State(platform::Engine& engine);

    // Stores both orders and walks the subtree now: objects not yet treated get the new order.
    void SetSortingOrder(int baseOrder, int offsetOrder);
    void ResetData() { m_nChildrenRecur = 0; }
    // Walks the subtree from this object.
    void BatchChildren();

    // How many objects have been treated (for tests and dumps).
    size_t BatchedCount() const { return batchedPool.size(); }

protected:
    void OnLateUpdate() override { BatchChildren(); }

    virtual void replaceChildrenMaterial(platform::Renderer& renderer);
    virtual void replaceChildrenMaterial(platform::Graphic& graphic);
    virtual void replaceChildrenMaterial(platform::Material& material);
    virtual void afterReplaceMaterial(platform::Material&) {}
    // Whether the object belongs to a nested batch component; `already` tells whether the
    // object counts as treated.
    virtual bool conflicted(platform::SceneObject& object, bool& already);

    const std::map<std::string, std::string, std::less<>>& ReplaceTable() { return State(GetEngine()).replaceShader; }

    std::unordered_set<uint64_t> batchedPool;   // serials of objects treated
    std::unordered_set<uint64_t> conflictedPool; // serials of objects with their own batch component

private:
    bool batched(platform::SceneObject& object);
    void recurReplaceEffect(platform::SceneObject& object);
};

class UIEffectMask : public UIEffectBatch, public platform::RaycastFilter {
public:
    const char* KindName() const override { return "UIEffectMask"; }

    float StencilID() const { return m_stencilID; }
    platform::UIRectangle* rectTransform();

    // The first three are stored (the masks are accepted and unused); every object below is
    // treated again with the new values.
    void SetMaskParam(float stencilID, float stencilComp, float stencilOp, float stencilWriteMask, float stencilReadMask);

    // Active and enabled: only points inside the mask's rectangle hit. Otherwise all pass.
    bool IsRaycastLocationValid(platform::Vec2 screenPoint, const platform::Canvas* eventCamera) override;

    const platform::MaterialPtr& MaskGraphicMaterial() const { return m_maskGraphicMat; }
    bool HoldsBit() const { return m_holdsBit; }

protected:
    void OnCreate() override;
    void OnDestroy() override;
    void replaceChildrenMaterial(platform::Renderer& renderer) override;
    void replaceChildrenMaterial(platform::Graphic& graphic) override;
    void replaceChildrenMaterial(platform::Material& material) override { UIEffectBatch::replaceChildrenMaterial(material); }
    void afterReplaceMaterial(platform::Material& material) override;

private:
    void updateMask();
    // A nested mask's graphic reads only the nested mask's highest bit.
    bool markNested(platform::SceneObject& object, platform::Material& material);

    float m_stencilID = 1;
    float m_stencilComp = 3;
    float m_stencilOp = 0;
    platform::MaterialPtr m_maskGraphicMat;
    bool m_holdsBit = false;
    platform::Ref<platform::UIRectangle> m_rect;
};

} // namespace velmor
