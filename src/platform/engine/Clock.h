#pragma once
// Engine time. Two kinds of clock:
//  - fixed: every frame advances virtual time by the frame duration; nothing sleeps, so
//    runs are fast and deterministic (tests, --frames runs);
//  - real time: frame time is measured, and the loop paces itself to the target frame rate.
// While real I/O is pending (a transfer, a connection attempt) the fixed clock may be held to
// real time: virtual time then never runs ahead of the wall clock, so a server gets the time
// a script's frames and seconds promise it. Time-outs that guard real I/O use IoTime(), the
// wall clock, whatever the kind.
// Scaled times follow TimeScale; unscaled times do not. Fixed steps advance by FixedStep.
#include <chrono>
#include <cstdint>

namespace velmor::platform {

enum class ClockKind { Fixed, RealTime };

class Clock {
public:
    explicit Clock(ClockKind kind = ClockKind::Fixed);

    ClockKind Kind() const { return m_Kind; }

    // Frame time of the current step, scaled; inside a fixed step it is the fixed step.
    double FrameTime() const { return m_InFixedStep ? m_FixedStep : m_FrameTime; }
    double UnscaledFrameTime() const { return m_InFixedStep ? m_FixedStep : m_UnscaledFrameTime; }
    double Time() const { return m_InFixedStep ? m_FixedTime : m_Time; }
    double UnscaledTime() const { return m_UnscaledTime; }
    double RealTimeSinceStart() const;
    // Seconds of wall time since the clock was made, on every kind of clock.
    double IoTime() const;
    double TimeSinceSceneLoad() const { return m_Time - m_SceneLoadTime; }
    int64_t FrameCount() const { return m_FrameCount; }

    double TimeScale() const { return m_TimeScale; }
    // A finite scale of zero or more; anything else (negative, infinite, NaN) is refused
    // with std::invalid_argument and the scale stays.
    void SetTimeScale(double scale);
    double FixedStep() const { return m_FixedStep; }
    void SetFixedStep(double step) { m_FixedStep = step > 0 ? step : m_FixedStep; }
    double FixedTime() const { return m_FixedTime; }
    bool InFixedStep() const { return m_InFixedStep; }

    // Target frame rate; -1 means "as fast as possible" in real time and 60 frames per
    // second of virtual time on the fixed clock.
    int TargetFrameRate() const { return m_TargetFrameRate; }
    void SetTargetFrameRate(int rate) { m_TargetFrameRate = rate; }
    // Fixed clock only: the virtual frame duration; 0 derives it from the target rate.
    void SetFrameDuration(double seconds) { m_FrameDuration = seconds > 0 ? seconds : 0; }
    double FrameDuration() const;

    // Stored settings that the host sets; the headless engine has no screen to keep awake.
    int SleepTimeout() const { return m_SleepTimeout; }
    void SetSleepTimeout(int value) { m_SleepTimeout = value; }
    bool RunInBackground() const { return m_RunInBackground; }
    void SetRunInBackground(bool value) { m_RunInBackground = value; }

    // Fixed clock: hold virtual time to real time while I/O is pending (default on).
    void SetHoldForIo(bool hold) { m_HoldForIo = hold; }
    bool HoldsForIo() const { return m_HoldForIo; }

    // Frame loop use only.
    // Seconds of wall time to wait before the next frame may begin, given whether real I/O is
    // pending now; 0 when it may begin at once.
    double DelayBeforeFrame(bool ioPending);
    void BeginFrame();
    // Whether another fixed step is due; if so, enters it (FrameTime is then the step).
    // At most kMaxFixedStepsPerFrame run in one frame: past them the fixed time catches up
    // with the frame's time and the backlog is dropped, so a huge time scale or a long
    // stall cannot make a frame run without end.
    bool BeginFixedStep();
    static constexpr int kMaxFixedStepsPerFrame = 10;
    void EndFixedStep() { m_InFixedStep = false; }
    void MarkSceneLoaded() { m_SceneLoadTime = m_Time; }
    // Real-time clock: sleeps the rest of the frame's budget. Fixed clock: returns at once.
    void Pace();
    // Real-time clock: the most one frame counts, so a stall does not flood the fixed steps.
    static constexpr double kMaxFrameTime = 1.0 / 3.0;

private:
    using SteadyClock = std::chrono::steady_clock;
    ClockKind m_Kind;
    SteadyClock::time_point m_Start;
    SteadyClock::time_point m_FrameStart;
    double m_FrameTime = 0, m_UnscaledFrameTime = 0;
    double m_Time = 0, m_UnscaledTime = 0, m_FixedTime = 0, m_SceneLoadTime = 0;
    double m_TimeScale = 1, m_FixedStep = 0.02, m_FrameDuration = 0;
    double m_VirtualRealTime = 0;
    int64_t m_FrameCount = 0;
    int m_FixedStepsThisFrame = 0;
    int m_TargetFrameRate = -1;
    int m_SleepTimeout = -2; // "system setting"
    bool m_RunInBackground = false;
    bool m_InFixedStep = false;
    bool m_HoldForIo = true;
    bool m_IoHeld = false; // the anchor below is set
    double m_IoAnchorVirtual = 0, m_IoAnchorReal = 0;
};

} // namespace velmor::platform
