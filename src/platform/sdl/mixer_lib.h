#pragma once
// SDL_mixer, loaded while the window opens rather than with the program. The library brings
// some sixty shared libraries with it (its music decoders and theirs), whose mapping every start
// would otherwise wait for, and a headless run, which plays to nobody, never needs it. The
// browser build links the mixer in, and its table points straight at it.
#include <SDL_mixer.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace wl::sdl {

// The mixer's functions this platform calls, each named once here.
#define WL_MIXER_FUNCTIONS(X)                                                                              \
    X(OpenAudio) X(CloseAudio) X(QuerySpec) X(AllocateChannels) X(LoadWAV) X(FreeChunk) X(PlayChannel) \
    X(HaltChannel) X(ExpireChannel) X(FadeOutChannel) X(FadingChannel) X(Playing) X(Volume) X(Pause)   \
    X(Resume) X(RegisterEffect) X(UnregisterAllEffects)

// One pointer per function, with the mixer's own prototype: mixer.PlayChannel(...) is
// Mix_PlayChannel(...).
struct MixerApi {
#define WL_MIXER_POINTER(name) decltype(&Mix_##name) name = nullptr;
    WL_MIXER_FUNCTIONS(WL_MIXER_POINTER)
#undef WL_MIXER_POINTER
};

// Loads the library once, on a thread of its own or on the first caller that needs it.
class MixerLibrary {
public:
    static constexpr const char* kFile = "libSDL2_mixer-2.0.so.0";

    explicit MixerLibrary(std::string file = kFile) : file_(std::move(file)) {}
    // Waits for a load still running. The library itself stays loaded until the process ends.
    ~MixerLibrary();
    MixerLibrary(const MixerLibrary&) = delete;
    MixerLibrary& operator=(const MixerLibrary&) = delete;

    // Starts loading in the background; does nothing if a load has begun or is over.
    void start();
    // The load is over, done or failed. Never waits.
    bool loaded() const { return done_.load(std::memory_order_acquire); }
    // The functions, waiting for the load if it is running (or loading here and now if nobody
    // started it); null if the library cannot be had, with the reason in error().
    const MixerApi* api();
    const std::string& error() const { return error_; }  // after api() returned null

private:
    void load();

    std::string file_;
    std::mutex mutex_;  // guards the thread's start and join
    std::thread thread_;
    bool begun_ = false;
    std::atomic<bool> done_{false};
    bool ok_ = false;
    MixerApi api_;
    std::string error_;
};

// The process's one, loading the installed mixer.
MixerLibrary& mixerLibrary();

}  // namespace wl::sdl
