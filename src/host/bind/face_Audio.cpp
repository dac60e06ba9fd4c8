// The engine's sound types as scripts see them: Engine.SoundClip (a loaded clip) and
// Engine.AudioSource (a component; find one with obj:GetComponent("AudioSource")).
// See docs/script-engine-api.md.
#include "host/bind/Bindings.h"
#include "platform/audio/AudioSource.h"

namespace velmor {

namespace lua = platform::lua;
using platform::AudioSource;
using platform::SoundClip;

// Lambdas adapt members where a plain member pointer is not used; playback itself stays in
// AudioSource.
void BindAudioTypes(lua::Registry& r) {
    // No constructor and no setters are bound, so scripts can inspect a clip but not make or alter
    // one through this class.
    r.Class<SoundClip>("Engine", "SoundClip")
        .Property("name", [](SoundClip& c) { return c.Name(); }, lua::ReadOnly)
        .Property("length", [](SoundClip& c) { return c.Length(); }, lua::ReadOnly)
        .Property("channels", [](SoundClip& c) { return c.Channels(); }, lua::ReadOnly)
        .Property("frequency", [](SoundClip& c) { return c.Frequency(); }, lua::ReadOnly);
    // The clip setter takes a shared_ptr by value and moves it on, which passes ownership along
    // without another reference count change. isPlaying and time are read-only: a script changes
    // playback through Play and Stop, not by assigning to them.
    r.Class<AudioSource, platform::Component>("Engine", "AudioSource")
        .Property("clip", [](AudioSource& s) { return s.Clip(); },
                  [](AudioSource& s, std::shared_ptr<SoundClip> clip) { s.SetClip(std::move(clip)); })
        .Property("loop", &AudioSource::Loop, [](AudioSource& s, bool loop) { s.SetLoop(loop); })
        .Property("volume", &AudioSource::Volume, [](AudioSource& s, float v) { s.SetVolume(v); })
        .Property("isPlaying", &AudioSource::IsPlaying, lua::ReadOnly)
        .Property("time", &AudioSource::Time, lua::ReadOnly)
        .Method("Play", &AudioSource::Play)
        .Method("Stop", &AudioSource::Stop);
}

} // namespace velmor
