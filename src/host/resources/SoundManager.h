#pragma once
// The sound manager: one looping background track through its own audio source, and
// one-shot sound effects, each on a scene object of its own that is removed when the
// effect is over. Two stored settings ("Velmor_BackSound", "Velmor_SoundEffect"; absent
// means 1) allow music and effects; the manager only reads them.
//
// Clips named by path come from the built-in resources (platform/assets/BuiltinResources.h),
// not from bundles; the operations taking a clip accept any clip. Loaded clips stay in
// `sounds` for the manager's life. Main thread only.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/core/Manager.h"
#include "platform/assets/Asset.h"
#include "platform/audio/AudioSource.h"
#include "platform/tween/Tween.h"

namespace velmor {

class SoundManager : public Manager {
public:
    using Clip = std::shared_ptr<platform::SoundClip>;
    static constexpr const char* BackSoundKey = "Velmor_BackSound";
    static constexpr const char* SoundEffectKey = "Velmor_SoundEffect";

    const char* KindName() const override { return "SoundManager"; }

    // The clip stored under `path`, else the built-in resource at `path` (stored when found).
    Clip LoadAudioClip(const std::string& path);
    bool CanPlayBackSound();
    bool CanPlaySoundEffect();

    // Starts `name` as the looping background track. A track whose name `name` contains is
    // not restarted: it is only muted when `canPlay` is false. Otherwise the new track
    // starts when `canPlay` and the music setting allow it, and the volume follows the
    // setting (1 or 0).
    void PlayBacksound(const std::string& name, bool canPlay);
    // The same for a clip, with two differences: the running track is the same one when the
    // given clip's name contains its name, and the new track starts on `canPlay` alone, so
    // with music switched off it plays at volume 0.
    void PlayBacksound(const Clip& clip, bool canPlay);
    // Fades the background track to volume 1 (`on`) or 0 over one second (a volume tween,
    // default easing); a newer fade takes over from the volume the last one reached.
    void FadeBackground(bool on);
    void StopBackground();

    // Plays `clip` once on a new scene object at the scene root and returns the object;
    // none when effects are switched off, or when there is no clip and no positive `length`.
    // The object is removed at the first frame, at or after its removal moment, in which it
    // is the first expired effect (one removal per frame). The moment is `length` itself
    // when above 0 — a moment in seconds since the scene was loaded, not a duration —
    // otherwise the clip's end.
    platform::SceneObject* Play(const Clip& clip, float length = -1);
    // Plays the built-in clip at `name` (not looked up in nor added to `sounds`).
    void LoadLocalAudioClip(const std::string& name, float len);

    platform::AudioSource* BackgroundSource() const { return audio.Get(); }

    // Fields, in declared order.
    platform::Ref<platform::AudioSource> audio;
    std::unordered_map<std::string, Clip> sounds;
    // Playing effects in the order started: their object and removal moment.
    std::vector<std::pair<platform::Ref<platform::SceneObject>, float>> delay_clips;

protected:
    void OnStart() override;
    void OnUpdate() override;
    bool FrameIdle() const override { return delay_clips.empty(); }

private:
    Clip Get(const std::string& key);
    void Add(const std::string& key, const Clip& value);
    int Setting(const char* key);
    // Step 1 of both background forms: the named track is already set.
    bool KeepRunningTrack(bool sameTrack, bool canPlay);

    std::shared_ptr<platform::Tween> m_Fade;
};

} // namespace velmor
