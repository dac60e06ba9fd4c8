/*
 * Turns a material's float properties into a stencil state, replacing each unusable number by its
 * own default.
 */
#include "platform/render/StencilState.h"

#include <cmath>

namespace velmor::platform {

namespace {

// The property as an integer in [lo, hi], or `fallback` when unset or outside.
int Read(const Material& m, const char* name, int lo, int hi, int fallback) {
    auto it = m.Floats().find(name);
    // Checked before rounding, because lround has no defined result for NaN or infinity.
    if (it == m.Floats().end() || !std::isfinite(it->second)) return fallback;
    // Rounds to nearest: 2.6 reads as 3, while a "_StencilComp" of 9 falls back to 8.
    long v = std::lround(it->second);
    return v < lo || v > hi ? fallback : static_cast<int>(v);
}

} // namespace

StencilState ReadStencilState(const Material& m, int defaultColorMask) {
    StencilState s;
    // The casts rely on the enumerators keeping the order of the property numbers, and on these
    // bounds matching them.
    s.compare = static_cast<StencilCompare>(Read(m, "_StencilComp", 0, 8, 8));
    s.passOp = static_cast<StencilOperation>(Read(m, "_StencilOp", 0, 7, 0));
    s.failOp = static_cast<StencilOperation>(Read(m, "_StencilOpFail", 0, 7, 0));
    s.reference = Read(m, "_Stencil", 0, 255, 0);
    s.readMask = Read(m, "_StencilReadMask", 0, 255, 255);
    s.writeMask = Read(m, "_StencilWriteMask", 0, 255, 255);
    s.colorMask = Read(m, "_ColorMask", 0, 15, defaultColorMask);
    return s;
}

} // namespace velmor::platform
