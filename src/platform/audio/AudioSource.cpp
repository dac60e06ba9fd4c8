/*
 * Tracks playback as a start time instead of a moving position: Play notes the unscaled clock, and
 * IsPlaying and Time work from what has passed since. A source joins the engine's Mixer when
 * created and leaves it when destroyed. In between, the mixer reads its state directly to render
 * it.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/Mixer.h"
#include "platform/engine/Engine.h"

namespace velmor::platform {

std::shared_ptr<SoundClip> AudioSource::Clip() const {
    return m_Clip && !m_Clip->IsDestroyed() ? m_Clip : nullptr;
}

void AudioSource::SetClip(std::shared_ptr<SoundClip> clip) {
    if (clip == m_Clip) return;
    m_Clip = std::move(clip);
    m_Playing = false;
    // The reader decodes the old clip, so it goes with it.
    m_Reader.reset();
}

void AudioSource::SetVolume(float volume) { m_Volume = std::clamp(volume, 0.0f, 1.0f); }

double AudioSource::Now() const { return GetEngine().Time().UnscaledTime(); }

void AudioSource::Play() {
    if (!Clip()) return;
    m_Playing = true;
    m_Start = Now();
    m_Fresh = true;
}

void AudioSource::Stop() { m_Playing = false; }

bool AudioSource::IsPlaying() const {
    if (!Audible()) return false;
    return m_Loop || Now() - m_Start < Clip()->Length();
}

double AudioSource::Time() const {
    if (!IsPlaying()) return 0;
    double t = Now() - m_Start;
    double length = Clip()->Length();
    // A looping 2.5 s clip started 6 s ago is at 1 s. A zero length skips fmod, which would give
    // NaN.
    return m_Loop && length > 0 ? std::fmod(t, length) : t;
}

void AudioSource::OnCreate() {
    m_Mixer = &GetEngine().Service<Mixer>();
    m_Mixer->Add(this);
}

void AudioSource::OnDisable() { m_Playing = false; }

void AudioSource::OnDestroy() {
    if (m_Mixer) m_Mixer->Remove(this);
    m_Mixer = nullptr;
    m_Reader.reset();
}

} // namespace velmor::platform
