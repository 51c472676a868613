#pragma once
// Sound through SDL_mixer. Without a sound device it stays silent: every call does nothing
// and no channel plays, so the toy works the same with the sound off.
#include <array>
#include <cstdint>
#include <functional>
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

template <class Api>
class LateLibrary;
struct MixerApi;
using MixerLibrary = LateLibrary<MixerApi>;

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

    // When the sound device opens (starting SDL's audio if nobody has; one is open at a time):
    enum class Open {
        Now,    // at once, waiting for the mixer library if it is still loading
        // At openIfLoaded() once the library is in, or at the first sound that is not a loop
        // (waiting for the library then). Loops played before keep their channels and start
        // when it opens.
        Later,
    };
    // The installed mixer, opened now.
    SdlAudio();
    // onSilent hears, once, the line that says why there is no sound (no library, no device).
    SdlAudio(MixerLibrary& library, Open when, std::function<void(const std::string&)> onSilent = {});
    // Halts and frees every chunk it decoded and clears those clips' data slots, so the clips
    // must still be alive (or released first with releaseClips(resources)).
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // False: silent. Waits for a device still to be opened, as the first sound would.
    bool ok();
    const std::string& error() const { return error_; }  // why it is silent, or why a load failed

    // Opens a device left for later if the library is in. Never waits for it.
    void openIfLoaded();
    // What closing does to SDL's audio driver, when this started it.
    enum class Driver {
        Quit,
        // Left for the end of the process: shutting it down waits up to a tenth of a second
        // for its device-watching thread (ALSA's polls that often), for nothing when the
        // process ends next.
        LeftToExit,
    };
    // Halts and frees as the destructor does; the device is closed either way.
    void close(Driver driver);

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
    // Opens a device left for later (waiting for the library); false if silent.
    bool settle();
    // Before the device opens: a loop kept on a channel of its own until it does.
    int hold(const AudioClip& clip, float volume);
    bool held(int channel) const;
    void startHeld();
    void dropHeld();
    bool start(int channel, Mix_Chunk* chunk, float volume, bool loop);
    bool validChannel(int channel) const { return open_ && channel >= 0 && channel < kChannels; }
    void release(const AudioClip& clip);
    // Playing and not yet asked to stop.
    bool live(int channel) const;

    struct Voice {
        StopRamp ramp;
        const void* chunk = nullptr;
        uint64_t started = 0;  // order of starting, to find the oldest copy
        bool loop = false;
        const AudioClip* held = nullptr;  // a loop waiting for the device
        float heldVolume = 0;
    };
    std::array<Voice, kChannels> voices_;
    uint64_t starts_ = 0;
    int fadeFrames_ = 0;
    int expireMs_ = 0;  // when a stopped channel is halted, its fade surely over
    std::unique_ptr<SoftLimiter> limiter_;

    MixerLibrary& library_;
    const MixerApi* mix_ = nullptr;  // while open
    std::function<void(const std::string&)> onSilent_;
    bool deferred_ = false;  // the device is still to be opened
    bool open_ = false;
    bool startedAudio_ = false;
    bool paused_ = false;
    static inline bool filesPending_ = false;
    bool shaping_ = false;  // the sample-level fade and limiter are in use
    std::string error_;
    std::unordered_map<const AudioClip*, Mix_Chunk*> owned_;
};

}  // namespace wl::sdl
