/*
 * Creates the shared mixer loader on first use, without loading it.
 */
#include "platform/sdl/mixer_lib.h"

namespace wl::sdl {

MixerLibrary& mixerLibrary() {
    static MixerLibrary library(kMixerFile);
    return library;
}

}  // namespace wl::sdl
