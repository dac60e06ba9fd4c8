/*
 * Plays one looping background track on an audio source that OnStart adds to the manager's own
 * object, and one-shot effects on scene objects created for them. A request for a track is first
 * compared with the clip already set, and a match leaves playback running. An effect is entered in
 * delay_clips with a removal moment, which OnUpdate compares with the same scene clock that Play
 * read.
 */
#include "host/resources/SoundManager.h"

#include "host/core/BaseManagers.h"
#include "platform/assets/BuiltinResources.h"
#include "platform/audio/AudioFade.h"
#include "platform/engine/Engine.h"

namespace velmor {

// The Base accessor that returns this manager (each accessor is defined beside its manager).
velmor::SoundManager* Base::SoundManager() { return Cached(m_SoundMgr, ManagerName::Sound); }

using platform::SceneObject;

namespace {
constexpr double kFadeSeconds = 1.0;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
} // namespace

void SoundManager::OnStart() { audio = Owner().AddComponent<platform::AudioSource>(); }

// --- the clip table ------------------------------------------------------------------------

SoundManager::Clip SoundManager::Get(const std::string& key) {
    auto it = sounds.find(key);
    return it == sounds.end() ? nullptr : it->second;
}

// A null clip is refused, so a failed load leaves no entry and LoadAudioClip tries that path again
// next time. An existing entry is never replaced.
void SoundManager::Add(const std::string& key, const Clip& value) {
    if (!value || sounds.count(key)) return;
    sounds.emplace(key, value);
}

SoundManager::Clip SoundManager::LoadAudioClip(const std::string& path) {
    Clip clip = Get(path);
    if (!clip) {
        clip = GetEngine().Service<platform::BuiltinResources>().Load<platform::SoundClip>(path);
        Add(path, clip);
    }
    return clip;
}

// --- settings --------------------------------------------------------------------------------

int SoundManager::Setting(const char* key) { return GetEngine().Settings().GetInt(key, 1); }
bool SoundManager::CanPlayBackSound() { return Setting(BackSoundKey) == 1; }
bool SoundManager::CanPlaySoundEffect() { return Setting(SoundEffectKey) == 1; }

// --- background ---------------------------------------------------------------------------------

bool SoundManager::KeepRunningTrack(bool sameTrack, bool canPlay) {
    if (!sameTrack) return false;
    if (!canPlay) audio->SetVolume(0);
    return true;
}

void SoundManager::PlayBacksound(const std::string& name, bool canPlay) {
    if (!audio) return; // before the manager's start
    Clip current = audio->Clip();
    // The test is for a substring, not equality, so a request for "music/town" counts as the same
    // track while a clip named "town" is set.
    if (KeepRunningTrack(current && Contains(name, current->Name()), canPlay)) return;
    if (canPlay && CanPlayBackSound()) {
        audio->SetLoop(true);
        audio->SetClip(LoadAudioClip(name));
        audio->Play();
    }
    audio->SetVolume(CanPlayBackSound() ? 1.0f : 0.0f);
}

void SoundManager::PlayBacksound(const Clip& clip, bool canPlay) {
    if (!audio) return;
    Clip current = audio->Clip();
    if (KeepRunningTrack(current && clip && Contains(clip->Name(), current->Name()), canPlay)) return;
    if (canPlay) {
        audio->SetLoop(true);
        audio->SetClip(clip);
        audio->Play();
    }
    audio->SetVolume(CanPlayBackSound() ? 1.0f : 0.0f);
}

void SoundManager::FadeBackground(bool on) {
    if (!audio || !audio->Clip()) return;
    // The earlier fade must end first, or two tweens would write the same volume.
    if (m_Fade) m_Fade->Kill();
    m_Fade = platform::FadeVolume(*audio, on ? 1.0f : 0.0f, kFadeSeconds);
}

void SoundManager::StopBackground() {
    if (audio && audio->Clip()) audio->Stop();
}

// --- effects ---------------------------------------------------------------------------------------

SceneObject* SoundManager::Play(const Clip& clip, float length) {
    if (!CanPlaySoundEffect()) return nullptr;
    // Without a clip there is no end to wait for: nothing to play, nothing to remove.
    if (!clip && length <= 0) return nullptr;
    platform::Engine& engine = GetEngine();
    SceneObject* go = engine.GetScene().CreateObject(platform::Scene::kDefaultObjectName);
    auto* source = go->AddComponent<platform::AudioSource>();
    source->SetClip(clip);
    source->Play();
    const double now = engine.Time().TimeSinceSceneLoad();
    // A 2.5 second clip started at 10 on the scene clock gets 12.5. The clip can be read here
    // because the check above has returned for a null clip without a positive length.
    const float moment = length > 0 ? length : static_cast<float>(clip->Length() + now);
    delay_clips.emplace_back(platform::Ref<SceneObject>(go), moment);
    return go;
}

void SoundManager::LoadLocalAudioClip(const std::string& name, float len) {
    Play(GetEngine().Service<platform::BuiltinResources>().Load<platform::SoundClip>(name), len);
}

void SoundManager::OnUpdate() {
    const double now = GetEngine().Time().TimeSinceSceneLoad();
    for (auto it = delay_clips.begin(); it != delay_clips.end(); ++it) {
        // Entries are in start order, not by moment, so the scan goes on past unexpired ones: with
        // moments 12.5 and 11 at time 11.2, the second goes first.
        if (it->second > now) continue;
        SceneObject* go = it->first.Get();
        // Erasing invalidates the iterator, so the loop must not continue after it. An entry whose
        // object is already gone is still dropped and uses up this frame's removal.
        delay_clips.erase(it);
        if (go) GetEngine().GetScene().Destroy(go);
        return; // one per frame
    }
}

} // namespace velmor
