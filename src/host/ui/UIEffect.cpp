/*
 * Walks a subtree, treating each object once, to set sorting orders and swap or copy materials,
 * and builds stencil masking on that same walk. BatchChildren recurses from the owner; batchedPool
 * remembers who was treated, and the virtual replaceChildrenMaterial overloads decide what happens
 * to a renderer or graphic. UIEffectMask overrides them to put its stencil values on what lies
 * below. The shader table and the count of stencil bits live in UIEffectState, shared through the
 * engine, so a table entry affects only objects treated after it was added.
 */
#include "host/ui/UIEffect.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UIRectangle.h"

namespace velmor {

using platform::Graphic;
using platform::Material;
using platform::Renderer;
using platform::SceneObject;

namespace {
constexpr int kMaxMasks = 8;
}

// --- UIEffectBatch ------------------------------------------------------------------------

UIEffectState& UIEffectBatch::State(platform::Engine& engine) { return engine.Service<UIEffectState>(); }

void UIEffectBatch::SetReplaceShader(platform::Engine& engine, const std::string& oriShader,
                                     const std::string& replaceShader) {
    State(engine).replaceShader[oriShader] = replaceShader;
}

void UIEffectBatch::SetSortingOrder(int base, int offset) {
    baseOrder = base;
    offsetOrder = offset;
    BatchChildren();
}

void UIEffectBatch::BatchChildren() {
    if (IsDestroyed() || Owner().IsDestroyed()) return;
    recurReplaceEffect(Owner());
}

bool UIEffectBatch::batched(SceneObject& object) {
    // An inactive object is reported as treated without being recorded, so a later walk picks it
    // up once it is active.
    if (!object.ActiveInHierarchy()) return true;
    return !batchedPool.insert(object.Serial()).second;
}

bool UIEffectBatch::conflicted(SceneObject& object, bool& already) {
    already = batched(object);
    // On repeat visits the answer comes from conflictedPool, which keeps the walk out of a nested
    // batch's subtree each time, not just the first.
    if (already) return conflictedPool.count(object.Serial()) != 0;
    if (&object != &Owner() && object.GetComponent<UIEffectBatch>()) {
        conflictedPool.insert(object.Serial());
        return true;
    }
    return false;
}

void UIEffectBatch::recurReplaceEffect(SceneObject& object) {
    bool already = false;
    bool conflict = conflicted(object, already);
    if (!already) {
        // The renderer wins when an object has both a renderer and a graphic; the graphic is then
        // left as it is.
        if (Renderer* r = object.GetComponent<Renderer>()) {
            r->SetSortingOrder(baseOrder + offsetOrder);
            replaceChildrenMaterial(*r);
        } else if (Graphic* g = object.GetComponent<Graphic>()) {
            replaceChildrenMaterial(*g);
        }
    }
    if (conflict) return;
    // By index: a treatment never changes the hierarchy, but stay safe if it did.
    for (size_t i = 0; i < object.ChildCount(); ++i)
        if (SceneObject* child = object.Child(i); child && !child->IsDestroyed()) recurReplaceEffect(*child);
}

void UIEffectBatch::replaceChildrenMaterial(Renderer& renderer) { replaceChildrenMaterial(*renderer.GetMaterial()); }

void UIEffectBatch::replaceChildrenMaterial(Graphic& graphic) {
    // A graphic without a material of its own draws with the engine's shared default one:
    // swapping that shader would change every graphic, so the graphic gets its own copy.
    if (!graphic.HasOwnMaterial() && ReplaceTable().count(graphic.GetMaterial()->ShaderName()))
        graphic.SetMaterial(Material::CopyOf(*graphic.GetMaterial()));
    replaceChildrenMaterial(*graphic.GetMaterial());
}

void UIEffectBatch::replaceChildrenMaterial(Material& material) {
    const auto& table = ReplaceTable();
    auto it = table.find(material.ShaderName());
    if (it == table.end()) return;
    // One lookup per call: with A mapped to B and B to C, a material on A ends on B.
    material.SetShaderName(it->second);
    afterReplaceMaterial(material);
}

// --- UIEffectMask -------------------------------------------------------------------------

void UIEffectMask::OnCreate() {
    m_maskGraphicMat = std::make_shared<Material>("UI/stencil_mask_bottom");
    if (Graphic* g = Owner().GetComponent<Graphic>()) g->SetMaterial(m_maskGraphicMat);
    UIEffectState& state = State(GetEngine());
    // A mask beyond the limit returns before m_holdsBit is set, so its destruction does not give
    // back a bit it never took.
    if (state.accuStencilIDBit >= kMaxMasks) {
        GetEngine().Log().Write(platform::LogType::Error, "Too Much Effect Mask");
        return;
    }
    int k = ++state.accuStencilIDBit;
    m_holdsBit = true;
    // Sets the lowest k bits: the mask counted third has k = 3 and gets 8 - 1 = 7, which covers
    // the bits of the two before it as well as its own.
    m_stencilID = static_cast<float>((1 << k) - 1);
    updateMask();
}

void UIEffectMask::OnDestroy() {
    if (!m_holdsBit) return;
    m_holdsBit = false;
    UIEffectState& state = State(GetEngine());
    if (state.accuStencilIDBit > 0) --state.accuStencilIDBit;
}

void UIEffectMask::updateMask() {
    if (!m_maskGraphicMat) return;
    m_maskGraphicMat->SetFloat("_Stencil", m_stencilID);
    m_maskGraphicMat->SetFloat("_StencilComp", 1);   // never: no colour
    m_maskGraphicMat->SetFloat("_StencilOpFail", 2); // replace: set the bits where it covers
    m_maskGraphicMat->SetFloat("_StencilWriteMask", m_stencilID);
    m_maskGraphicMat->SetFloat("_StencilReadMask", m_stencilID);
}

platform::UIRectangle* UIEffectMask::rectTransform() {
    if (!m_rect) m_rect = platform::Ref<platform::UIRectangle>(Owner().GetComponent<platform::UIRectangle>());
    return m_rect.Get();
}

void UIEffectMask::SetMaskParam(float stencilID, float stencilComp, float stencilOp, float, float) {
    m_stencilID = stencilID;
    m_stencilComp = stencilComp;
    m_stencilOp = stencilOp;
    // Without this the walk would skip each object already treated. conflictedPool may stay, since
    // inserting a serial again changes nothing.
    batchedPool.clear();
    updateMask();
    BatchChildren();
}

bool UIEffectMask::IsRaycastLocationValid(platform::Vec2 screenPoint, const platform::Canvas* eventCamera) {
    if (!IsActiveAndEnabled()) return true;
    platform::UIRectangle* rect = rectTransform();
    return rect && rect->ContainsScreenPoint(screenPoint, eventCamera);
}

bool UIEffectMask::markNested(SceneObject& object, Material& material) {
    UIEffectMask* nested = object.GetComponent<UIEffectMask>();
    if (!nested) return false;
    // For an ID of the form 2^k - 1 this isolates the top bit: 3 gives 2 and 7 gives 4.
    material.SetFloat("_StencilReadMask", (nested->m_stencilID + 1) * 0.5f);
    return true;
}

void UIEffectMask::replaceChildrenMaterial(Renderer& renderer) {
    if (&renderer.Owner() == &Owner()) return;
    platform::MaterialPtr material = renderer.GetMaterial();
    if (markNested(renderer.Owner(), *material)) return;
    if (ReplaceTable().count(material->ShaderName())) {
        material->SetShaderName(ReplaceTable().find(material->ShaderName())->second);
    } else {
        // No replacement shader: copy first, so the stencil values do not reach other users of the
        // same material.
        material = Material::CopyOf(*material);
        renderer.SetMaterial(material);
    }
    afterReplaceMaterial(*material);
}

void UIEffectMask::replaceChildrenMaterial(Graphic& graphic) {
    // The walk starts at the owner itself; treating it here would overwrite the stencil-writing
    // settings of the mask's own material.
    if (&graphic.Owner() == &Owner()) return;
    platform::MaterialPtr material = graphic.GetMaterial();
    if (markNested(graphic.Owner(), *material)) return;
    auto it = ReplaceTable().find(material->ShaderName());
    // A swap in place only on a material of the graphic's own, never on the shared default.
    if (it == ReplaceTable().end() || !graphic.HasOwnMaterial()) {
        material = Material::CopyOf(*material);
        graphic.SetMaterial(material);
    }
    if (it != ReplaceTable().end()) material->SetShaderName(it->second);
    afterReplaceMaterial(*material);
}

void UIEffectMask::afterReplaceMaterial(Material& material) {
    material.SetFloat("_Stencil", m_stencilID);
    material.SetFloat("_StencilComp", m_stencilComp);
    material.SetFloat("_StencilOp", m_stencilOp);
    // A write mask of 0 leaves the stencil buffer unchanged, so content below only tests the bits
    // and never alters them.
    material.SetFloat("_StencilWriteMask", 0);
    material.SetFloat("_StencilReadMask", m_stencilID);
}

} // namespace velmor
