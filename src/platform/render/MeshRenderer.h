#pragma once
// A renderer of a fixed mesh: triangles (three vertices each) in the object's local space.
// A new renderer draws a white quad `Quad({100, 100})` so that it is visible at once.
#include "platform/render/Renderer.h"

namespace velmor::platform {

class MeshRenderer : public Renderer {
public:
    const char* KindName() const override { return "MeshRenderer"; }

    VertexList mesh = Quad({100, 100});

    void BuildMesh(VertexList& out) const override { out.insert(out.end(), mesh.begin(), mesh.end()); }
    // A quad of that size centred on the origin, texture coordinates 0..1.
    static VertexList Quad(Vec2 size, Color color = Color::White());

protected:
    const char* DefaultShader() const override { return "Unlit/Transparent"; }
};

} // namespace velmor::platform
