#pragma once
// A UI graphic: something drawn on a canvas inside its object's rectangle. It keeps a mesh in
// the object's local space (relative to the pivot, in UI units), 6 vertices per quad, and
// rebuilds it only when marked dirty: a change of colour, rectangle shape, sprite, text, ...
// marks it, and the next UI update (once per frame, after the late per-frame step) or the
// next picture rebuilds every dirty graphic.
//
// Mesh modifiers on the same object (effects, components deriving from MeshModifier) receive
// the finished vertex list, in component order, and may rewrite it; a modifier whose
// settings change calls SetVerticesDirty on its graphic. Enabling or disabling a modifier
// marks the graphic dirty by itself.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"
#include "platform/render/Material.h"
#include "platform/render/Vertex.h"
#include "platform/ui/UIRectangle.h"

namespace velmor::platform {

class Canvas;
class Engine;
class UIUpdates;

class Graphic;

class MeshModifier : public Component {
public:
    const char* KindName() const override { return "MeshModifier"; }
    // `vertices` holds 6 vertices per quad in the graphic's local space.
    virtual void ModifyMesh(VertexList& vertices) = 0;
    // The graphic on the same object, or nullptr.
    Graphic* TargetGraphic() const;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

class Graphic : public Component, public RectangleListener {
public:
    ~Graphic() override;
    const char* KindName() const override { return "Graphic"; }
    // The kind a UI dump names ("Image", "RawImage", "Text").
    virtual const char* GraphicKind() const { return KindName(); }

    Color GetColor() const { return m_Color; }
    void SetColor(Color c);

    // The material drawn with: the one set, else the engine's shared default UI material.
    MaterialPtr GetMaterial() const;
    // nullptr goes back to the default material.
    void SetMaterial(MaterialPtr material);
    bool HasOwnMaterial() const { return m_Material != nullptr; }
    // The engine's shared material of the default UI shader.
    static MaterialPtr DefaultMaterial(Engine& engine);

    // Whether pointer hits may land on this graphic.
    bool raycastTarget = true;

    // The texture drawn as "_MainTex" (a sprite's texture, a raw texture, the glyph atlas);
    // nullptr draws white.
    virtual std::shared_ptr<Texture> MainTexture() const;

    UIRectangle* Rectangle() const;

    // Marks the mesh for rebuilding at the next UI update.
    void SetVerticesDirty();
    bool IsDirty() const { return m_Dirty; }
    // Whether the mesh must be rebuilt before drawing (dirty, or built from something that
    // has since changed underneath, such as a cleared glyph atlas).
    virtual bool IsStale() const { return m_Dirty; }
    // The mesh, rebuilt first when dirty.
    const VertexList& Mesh();
    // Rebuilds the mesh now (populate, then the modifiers).
    void Rebuild();
    // Grows by one on every rebuild.
    uint64_t MeshRevision() const { return m_MeshRevision; }

    // Whether a screen point, seen through the canvas, lands on the graphic: inside its
    // rectangle, and on its shape.
    bool HitTest(Vec2 screenPoint, const Canvas& canvas) const;
    // Graphics whose shape is less than their rectangle refine hits here; asked only about
    // points inside the rectangle.
    virtual bool HitsShape(Vec2 screenPoint, const Canvas& canvas) const { return true; }

    // Extra facts for the UI dump ("text=...", "sprite=..."); empty when none.
    virtual std::string DumpDetails() const { return {}; }

    // Appends one quad (6 vertices: two triangles) spanning min..max.
    static void AddQuad(VertexList& out, Vec2 min, Vec2 max, Color color, Vec2 uvMin, Vec2 uvMax);
    // Appends a quad from four corners (bottom-left, top-left, top-right, bottom-right).
    static void AddQuad(VertexList& out, const UIVertex corners[4]);

protected:
    // Fills `out` (empty on entry) with the mesh for the rectangle `rect` (local space).
    virtual void PopulateMesh(VertexList& out, const Rect& rect);
    // A graphic lives in a rectangle: one is added when the object has none.
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnRectangleChanged() override { SetVerticesDirty(); }

private:
    friend class MeshModifier;
    void FindModifiers();

    Color m_Color = Color::White();
    MaterialPtr m_Material;
    UIUpdates* m_Updates = nullptr; // the engine's, while the graphic is enabled
    std::vector<Ref<MeshModifier>> m_Modifiers;
    bool m_ModifiersStale = true;
    mutable Ref<UIRectangle> m_Rect;
    VertexList m_Mesh;
    uint64_t m_MeshRevision = 0;
    bool m_Dirty = true;
    bool m_Queued = false;
    size_t m_QueueSlot = 0; // its place in the UI updates' queue while queued
    friend class UIUpdates;
};

} // namespace velmor::platform
