#pragma once
// Sound through SDL_mixer. Without a sound device it stays silent: every call does nothing
// and no channel plays, so the toy works the same with the sound off.
#include <string>
#include <unordered_map>

#include "platform/audio.h"

struct Mix_Chunk;

namespace wl {
class Resources;
}

namespace wl::sdl {

class SdlAudio : public AudioBackend {
public:
    static constexpr int kChannels = 32;
    static constexpr int kStopFadeMs = 12;       // how long a stopped sound takes to fall silent
    // Everything plays below full volume: small speakers held close to small ears.
    static constexpr float kMasterVolume = 0.7f;

    // Opens the sound device (starting SDL's audio if nobody has). One is open at a time.
    SdlAudio();
    // Halts and frees every chunk it decoded and clears those clips' data slots, so the clips
    // must still be alive (or released first with releaseClips(resources)).
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool ok() const { return open_; }                  // false: silent
    const std::string& error() const { return error_; }  // why it is silent, or why a load failed

    bool load(const AudioClip& clip) override;
    int play(const AudioClip& clip, float volume, bool loop) override;
    void stop(int channel) override;
    bool playing(int channel) const override;
    void setVolume(int channel, float volume) override;
    void pauseAll(bool paused) override;

    void releaseClips(const Resources& resources);
    void releaseClips();

    // The mixer's volume (0..128) for a clip volume 0..1, the master volume applied.
    static int mixerVolume(float volume);

private:
    bool validChannel(int channel) const { return open_ && channel >= 0 && channel < kChannels; }
    void release(const AudioClip& clip);

    bool open_ = false;
    bool startedAudio_ = false;
    bool paused_ = false;
    std::string error_;
    std::unordered_map<const AudioClip*, Mix_Chunk*> owned_;
};

}  // namespace wl::sdl
