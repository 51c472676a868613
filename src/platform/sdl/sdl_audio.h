#pragma once
// Sound through SDL_mixer. Without a sound device it stays silent: every call does nothing
// and no channel plays, so the toy works the same with the sound off.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/audio.h"
#include "platform/sdl/sound_shaping.h"

struct Mix_Chunk;

namespace wl {
class Resources;
}

namespace wl::sdl {

class SdlAudio : public AudioBackend {
public:
    static constexpr int kChannels = 32;
    static constexpr int kStopFadeMs = 15;       // how long a stopped sound takes to fall silent
    // Copies of one clip heard at once: a fourth tap on a star stops the oldest star sound, so
    // a flurry of taps stays about as loud as three.
    static constexpr int kMaxCopies = 3;
    // The finished mix never peaks above this (about -6 dBFS), however much plays at once.
    static constexpr float kMixCeiling = 0.5f;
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

    // While the sound files are still on their way (a browser fetches them after the first
    // frame), the device is not opened yet (in a browser that takes a good part of a second)
    // and every play is dropped quietly; an SdlAudio made meanwhile opens it once they are in.
    static void setFilesPending(bool pending);
    static bool filesPending() { return filesPending_; }

    // The mixer's volume (0..128) for a clip volume 0..1, the master volume applied.
    static int mixerVolume(float volume);

private:
    void openDevice();
    bool validChannel(int channel) const { return open_ && channel >= 0 && channel < kChannels; }
    void release(const AudioClip& clip);
    // Playing and not yet asked to stop.
    bool live(int channel) const;

    struct Voice {
        StopRamp ramp;
        const void* chunk = nullptr;
        uint64_t started = 0;  // order of starting, to find the oldest copy
        bool loop = false;
    };
    std::array<Voice, kChannels> voices_;
    uint64_t starts_ = 0;
    int fadeFrames_ = 0;
    int expireMs_ = 0;  // when a stopped channel is halted, its fade surely over
    std::unique_ptr<SoftLimiter> limiter_;

    bool open_ = false;
    bool startedAudio_ = false;
    bool paused_ = false;
    static inline bool filesPending_ = false;
    bool shaping_ = false;  // the sample-level fade and limiter are in use
    std::string error_;
    std::unordered_map<const AudioClip*, Mix_Chunk*> owned_;
};

}  // namespace wl::sdl
