#include "platform/sdl/mixer_lib.h"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

namespace wl::sdl {

MixerLibrary::~MixerLibrary() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) thread_.join();
}

void MixerLibrary::start() {
    std::lock_guard lock(mutex_);
    if (begun_) return;
    begun_ = true;
    thread_ = std::thread([this] { load(); });
}

const MixerApi* MixerLibrary::api() {
    {
        std::lock_guard lock(mutex_);
        if (thread_.joinable()) {
            thread_.join();
        } else if (!begun_) {
            begun_ = true;
            load();
        }
    }
    return ok_ ? &api_ : nullptr;
}

#ifdef __EMSCRIPTEN__
// Linked in: nothing to wait for.
void MixerLibrary::load() {
#define WL_MIXER_DIRECT(name) api_.name = &Mix_##name;
    WL_MIXER_FUNCTIONS(WL_MIXER_DIRECT)
#undef WL_MIXER_DIRECT
    ok_ = true;
    done_.store(true, std::memory_order_release);
}
#else
void MixerLibrary::load() {
    // Every symbol bound now, on this thread, rather than one by one at the first sounds.
    void* handle = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error_ = why ? why : "cannot load " + file_;
    } else {
        ok_ = true;
#define WL_MIXER_SYMBOL(name)                                                                   \
    api_.name = reinterpret_cast<decltype(&Mix_##name)>(dlsym(handle, "Mix_" #name));           \
    if (!api_.name && ok_) {                                                                   \
        ok_ = false;                                                                           \
        error_ = file_ + " has no Mix_" #name;                                                 \
    }
        WL_MIXER_FUNCTIONS(WL_MIXER_SYMBOL)
#undef WL_MIXER_SYMBOL
        // A library without all of them is of no use; it stays mapped, as a loaded one would.
    }
    done_.store(true, std::memory_order_release);
}
#endif

MixerLibrary& mixerLibrary() {
    static MixerLibrary library;
    return library;
}

}  // namespace wl::sdl
