#pragma once
// A sound player attached to a scene object: one clip, a loop flag and a volume. Playing
// follows the engine's unscaled clock: the position is the time since Play (wrapped by the
// clip's length when looping), so a source is heard, and stops by itself at the end of a
// clip that does not loop, whether or not anything listens. The engine's Mixer hears every
// playing source; nothing is heard unless the mixer has an output (Mixer.h).
//
// Changing the clip stops the source. A disabled or destroyed source is silent. Main thread.
#include <memory>

#include "platform/assets/Asset.h"
#include "platform/audio/ClipReader.h"
#include "platform/engine/Component.h"

namespace velmor::platform {

class Mixer;

class AudioSource : public Component {
public:
    const char* KindName() const override { return "AudioSource"; }

    // The clip, or nullptr (none, or destroyed with its bundle).
    std::shared_ptr<SoundClip> Clip() const;
    void SetClip(std::shared_ptr<SoundClip> clip);
    bool Loop() const { return m_Loop; }
    void SetLoop(bool loop) { m_Loop = loop; }
    // 0..1; values outside are clamped.
    float Volume() const { return m_Volume; }
    void SetVolume(float volume);

    // Starts the clip from its beginning (again, when already playing). Nothing without a clip.
    void Play();
    void Stop();
    bool IsPlaying() const;
    // Seconds into the clip; 0 when stopped.
    double Time() const;

private:
    friend class Mixer;
    void OnCreate() override;
    void OnDisable() override;
    void OnDestroy() override;
    double Now() const;
    // Started, with a clip, active and enabled: the mixer renders it up to its clip's end.
    bool Audible() const { return m_Playing && Clip() && IsActiveAndEnabled(); }

    std::shared_ptr<SoundClip> m_Clip;
    bool m_Loop = false;
    float m_Volume = 1;
    bool m_Playing = false;
    double m_Start = 0; // engine time (unscaled) at which the clip's first sample plays
    // The mixer's memory: the volume at the end of the last block it rendered, and whether
    // the source started since (a fresh start takes its volume without a ramp).
    float m_RenderedVolume = 1;
    bool m_Fresh = true;
    std::unique_ptr<ClipReader> m_Reader; // its clip's frames (a streamed clip's decoder)
    Mixer* m_Mixer = nullptr;
};

} // namespace velmor::platform
