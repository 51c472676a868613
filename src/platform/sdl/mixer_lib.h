#pragma once
// SDL_mixer, loaded late (see late_library.h): the library brings some sixty shared libraries
// with it (its music decoders and theirs), and the first picture needs none of them.
#include <SDL_mixer.h>

#include "platform/sdl/late_library.h"

namespace wl::sdl {

// The mixer's functions this platform calls: mixer.PlayChannel(...) is Mix_PlayChannel(...).
#define WL_MIXER_FUNCTIONS(X)                                                                      \
    X(Mix_, OpenAudio) X(Mix_, CloseAudio) X(Mix_, QuerySpec) X(Mix_, AllocateChannels)            \
    X(Mix_, LoadWAV) X(Mix_, FreeChunk) X(Mix_, PlayChannel) X(Mix_, HaltChannel)                  \
    X(Mix_, ExpireChannel) X(Mix_, FadeOutChannel) X(Mix_, FadingChannel) X(Mix_, Playing)         \
    X(Mix_, Volume) X(Mix_, Pause) X(Mix_, Resume) X(Mix_, RegisterEffect) X(Mix_, UnregisterAllEffects)

struct MixerApi {
    WL_LATE_TABLE(WL_MIXER_FUNCTIONS)
};

using MixerLibrary = LateLibrary<MixerApi>;
constexpr const char* kMixerFile = "libSDL2_mixer-2.0.so.0";

// The process's one, loading the installed mixer.
MixerLibrary& mixerLibrary();

}  // namespace wl::sdl
