/*
 * Advances the engine's scaled, unscaled and fixed times, one frame at a time. The frame loop may
 * first ask DelayBeforeFrame how long to wait; BeginFrame then moves the times on, and
 * BeginFixedStep is called until it returns false, with EndFixedStep after each step it grants.
 * Pace sleeps off what is left of a real-time frame.
 */
#include "platform/engine/Clock.h"

#include <cmath>
#include <stdexcept>
#include <thread>

namespace velmor::platform {

Clock::Clock(ClockKind kind) : m_Kind(kind), m_Start(SteadyClock::now()), m_FrameStart(m_Start) {}

double Clock::FrameDuration() const {
    if (m_FrameDuration > 0) return m_FrameDuration;
    return m_TargetFrameRate > 0 ? 1.0 / m_TargetFrameRate : 1.0 / 60.0;
}

double Clock::RealTimeSinceStart() const {
    if (m_Kind == ClockKind::Fixed) return m_VirtualRealTime;
    return std::chrono::duration<double>(SteadyClock::now() - m_Start).count();
}

double Clock::IoTime() const { return std::chrono::duration<double>(SteadyClock::now() - m_Start).count(); }

double Clock::DelayBeforeFrame(bool ioPending) {
    if (m_Kind != ClockKind::Fixed || !m_HoldForIo || !ioPending) {
        // Dropping the anchor makes the next stretch of I/O measure from its own start.
        m_IoHeld = false;
        return 0;
    }
    if (!m_IoHeld) {
        // Virtual time may be far ahead of the wall clock here; only the stretch of pending
        // I/O is held, from this frame on.
        m_IoHeld = true;
        m_IoAnchorVirtual = m_VirtualRealTime;
        m_IoAnchorReal = IoTime();
    }
    const double next = m_VirtualRealTime + (m_FrameCount == 0 ? 0 : FrameDuration());
    // Virtual time gained since the anchor, less wall time gained. If the next frame adds 0.02 s
    // and 0.005 s of wall time has passed, the wait is 0.015 s.
    const double delay = (next - m_IoAnchorVirtual) - (IoTime() - m_IoAnchorReal);
    return delay > 0 ? delay : 0;
}

void Clock::BeginFrame() {
    double dt;
    if (m_Kind == ClockKind::Fixed) {
        dt = m_FrameCount == 0 ? 0 : FrameDuration();
        m_VirtualRealTime += dt;
    } else {
        auto now = SteadyClock::now();
        // The first frame has no predecessor to measure from, so it takes no time.
        dt = m_FrameCount == 0 ? 0 : std::chrono::duration<double>(now - m_FrameStart).count();
        if (dt > kMaxFrameTime) dt = kMaxFrameTime;
        m_FrameStart = now;
    }
    ++m_FrameCount;
    m_FixedStepsThisFrame = 0;
    m_UnscaledFrameTime = dt;
    // The cap was applied before scaling, so a scale above 1 can still make the scaled frame
    // longer than kMaxFrameTime.
    m_FrameTime = dt * m_TimeScale;
    m_UnscaledTime += dt;
    m_Time += m_FrameTime;
}

void Clock::SetTimeScale(double scale) {
    if (!std::isfinite(scale) || scale < 0)
        throw std::invalid_argument("the time scale must be a finite number of zero or more");
    m_TimeScale = scale;
}

bool Clock::BeginFixedStep() {
    // A small tolerance keeps 0.02 + 0.02 + ... from missing a step through rounding.
    if (m_FixedTime + m_FixedStep > m_Time + 1e-9) return false;
    if (m_FixedStepsThisFrame >= kMaxFixedStepsPerFrame) {
        // A 1/3 s frame with steps of 0.02 s has 16 due: ten run, and this jump drops the
        // remaining 0.13 s or so.
        m_FixedTime = m_Time;
        return false;
    }
    ++m_FixedStepsThisFrame;
    m_FixedTime += m_FixedStep;
    m_InFixedStep = true;
    return true;
}

void Clock::Pace() {
    if (m_Kind != ClockKind::RealTime || m_TargetFrameRate <= 0) return;
    auto budget = std::chrono::duration<double>(1.0 / m_TargetFrameRate);
    auto end = m_FrameStart + std::chrono::duration_cast<SteadyClock::duration>(budget);
    // The deadline counts from the frame's start, so work already done shortens the sleep, and a
    // frame over budget does not sleep.
    std::this_thread::sleep_until(end);
}

} // namespace velmor::platform
