/*
 * Turns a phase into a string literal, which callers may keep and must not free.
 */
#include "platform/engine/FramePhases.h"

namespace velmor::platform {

const char* FramePhaseName(FramePhase phase) {
    switch (phase) {
    case FramePhase::Wait: return "wait";
    case FramePhase::IoDrain: return "I/O drain";
    case FramePhase::FixedSteps: return "fixed steps";
    case FramePhase::Input: return "input";
    case FramePhase::Scripts: return "scripts";
    case FramePhase::UIRebuild: return "UI rebuild";
    case FramePhase::Render: return "render";
    // Listed instead of a default, so the compiler can warn about a phase left without a label.
    case FramePhase::Count: break;
    }
    return "?";
}

} // namespace velmor::platform
