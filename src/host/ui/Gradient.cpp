/*
 * Finds where each vertex lies within the bounds of its run, then blends the end values at that
 * place and multiplies them into the vertex's colour or alpha. Both modifiers get their places
 * from the same function, so splitting and offsets act alike in both.
 */
#include "host/ui/Gradient.h"

#include <algorithm>
#include <cmath>

namespace velmor {

using platform::Color;
using platform::VertexList;

namespace {
float Lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }
Color Lerp(Color a, Color b, float t) { return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)}; }
} // namespace

std::vector<GradientPlace> GradientPlaces(const VertexList& vertices, bool split, float offsetVertical,
                                          float offsetHorizontal) {
    std::vector<GradientPlace> places(vertices.size());
    // Without splitting, the whole list is one run. An empty list would make the step 0, but then
    // the loop does not start.
    size_t run = split ? GradientModifier::ONE_TEXT_VERTEX : vertices.size();
    for (size_t start = 0; start < vertices.size(); start += run) {
        size_t end = std::min(vertices.size(), start + run);
        float minX = vertices[start].position.x, maxX = minX;
        float minY = vertices[start].position.y, maxY = minY;
        for (size_t i = start; i < end; ++i) {
            minX = std::min(minX, vertices[i].position.x), maxX = std::max(maxX, vertices[i].position.x);
            minY = std::min(minY, vertices[i].position.y), maxY = std::max(maxY, vertices[i].position.y);
        }
        float w = maxX - minX, h = maxY - minY;
        for (size_t i = start; i < end; ++i) {
            // A run without height would divide by zero, so its vertices sit at 0 plus the offset.
            // With y from 10 to 30, a vertex at 15 and offset 0.5 get 0.25 + 0.5 = 0.75.
            places[i].tv = (h == 0 ? 0 : (vertices[i].position.y - minY) / h) + offsetVertical;
            places[i].th = (w == 0 ? 0 : (vertices[i].position.x - minX) / w) + offsetHorizontal;
        }
    }
    return places;
}

void GradientColor::ModifyMesh(VertexList& vertices) {
    if (vertices.empty()) return;
    auto places = Places(vertices);
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i].color = vertices[i].color * Lerp(m_Bottom, m_Top, places[i].tv) * Lerp(m_Left, m_Right, places[i].th);
}

void GradientAlpha::ModifyMesh(VertexList& vertices) {
    if (vertices.empty()) return;
    auto places = Places(vertices);
    for (size_t i = 0; i < vertices.size(); ++i) {
        float a = vertices[i].color.a * Lerp(m_Bottom, m_Top, places[i].tv) * Lerp(m_Left, m_Right, places[i].th);
        // Rounds down to a step of 1/255: 0.5 becomes 127/255.
        vertices[i].color.a = std::trunc(std::clamp(a, 0.0f, 1.0f) * 255) / 255; // stored as a byte
    }
}

} // namespace velmor
