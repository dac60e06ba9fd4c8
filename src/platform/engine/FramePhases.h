#pragma once
// The phases of one frame as a watcher sees them (a frame profiler, a live timing plot).
// The engine tells its watchers where each phase begins; with none attached it tells nobody
// and costs one comparison per phase.
#include <cstdint>

namespace velmor::platform {

enum class FramePhase : uint8_t {
    Wait,       // the fixed clock holding back for real I/O, the real-time clock's pacing
    IoDrain,    // early frame hooks: web transfers polled, bundle transfers, sound
    FixedSteps, // OnFixedUpdate
    Input,      // queued input events and the UI event system
    Scripts,    // OnStart, OnUpdate, tweens, routines, invokes, OnLateUpdate, destruction
    UIRebuild,  // layout and graphics brought up to date after the late updates
    Render,     // end-of-frame hooks: pictures
    Count
};

// "wait", "I/O drain", "fixed steps", "input", "scripts", "UI rebuild", "render".
const char* FramePhaseName(FramePhase phase);

class FramePhaseWatcher {
public:
    virtual ~FramePhaseWatcher() = default;
    // The frame `frame` (1-based) begins; Enter follows for each phase, in frame order (a
    // phase may come more than once), then EndFrame.
    virtual void BeginFrame(int64_t frame) = 0;
    virtual void Enter(FramePhase phase) = 0;
    virtual void EndFrame() = 0;
};

} // namespace velmor::platform
