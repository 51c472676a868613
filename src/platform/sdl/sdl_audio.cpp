#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>

#include "platform/resources.h"

namespace wl::sdl {

namespace {
// The mixer is one per process.
bool g_mixerOpen = false;
}  // namespace

SdlAudio::SdlAudio() {
    if (g_mixerOpen) {
        error_ = "another SdlAudio has the sound device";
        return;
    }
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error_ = std::string("no sound: ") + SDL_GetError();
            return;
        }
        startedAudio_ = true;
    }
    // Small buffers: a tap should be heard with the touch, not a tenth of a second later.
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512) != 0) {
        error_ = std::string("no sound: ") + Mix_GetError();
        if (startedAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        startedAudio_ = false;
        return;
    }
    Mix_AllocateChannels(kChannels);
    open_ = true;
    g_mixerOpen = true;
}

SdlAudio::~SdlAudio() {
    if (!open_) return;
    Mix_HaltChannel(-1);
    releaseClips();
    Mix_CloseAudio();
    if (startedAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_mixerOpen = false;
}

int SdlAudio::mixerVolume(float volume) {
    return int(std::lround(clamp01(volume) * kMasterVolume * float(MIX_MAX_VOLUME)));
}

bool SdlAudio::load(const AudioClip& clip) {
    if (!open_) return false;
    auto it = owned_.find(&clip);
    if (it != owned_.end() && clip.data == it->second) return true;
    if (it != owned_.end()) release(clip);
    Mix_Chunk* chunk = Mix_LoadWAV(clip.file.c_str());
    if (!chunk) {
        error_ = "cannot load " + clip.file + ": " + Mix_GetError();
        SDL_LogWarn(SDL_LOG_CATEGORY_AUDIO, "%s", error_.c_str());
        return false;
    }
    owned_[&clip] = chunk;
    clip.data = chunk;
    return true;
}

int SdlAudio::play(const AudioClip& clip, float volume, bool loop) {
    if (!open_) return -1;
    if (!load(clip)) return -1;
    auto* chunk = static_cast<Mix_Chunk*>(clip.data);
    // The volume goes on before the sound starts, or the first buffer would play at
    // whatever the channel was left at.
    for (int ch = 0; ch < kChannels; ++ch) {
        if (Mix_Playing(ch)) continue;
        Mix_Volume(ch, mixerVolume(volume));
        if (Mix_PlayChannel(ch, chunk, loop ? -1 : 0) < 0) return -1;
        if (paused_) Mix_Pause(ch);
        return ch;
    }
    return -1;  // every channel busy: this sound is dropped
}

void SdlAudio::stop(int channel) {
    // A few milliseconds of fade: a hard stop in the middle of a wave clicks, and a growing tree
    // stops and restarts its sound many times a second.
    if (validChannel(channel)) Mix_FadeOutChannel(channel, kStopFadeMs);
}

// A channel fading out after stop() is stopped as far as the toy is concerned.
bool SdlAudio::playing(int channel) const {
    return validChannel(channel) && Mix_Playing(channel) != 0 && Mix_FadingChannel(channel) != MIX_FADING_OUT;
}

void SdlAudio::setVolume(int channel, float volume) {
    if (validChannel(channel)) Mix_Volume(channel, mixerVolume(volume));
}

void SdlAudio::pauseAll(bool paused) {
    if (!open_) return;
    paused_ = paused;
    if (paused) Mix_Pause(-1);
    else Mix_Resume(-1);
}

void SdlAudio::release(const AudioClip& clip) {
    auto it = owned_.find(&clip);
    if (it == owned_.end()) return;
    if (clip.data == it->second) clip.data = nullptr;
    Mix_FreeChunk(it->second);  // halts any channel still playing it
    owned_.erase(it);
}

void SdlAudio::releaseClips(const Resources& resources) {
    resources.forEachClip([this](const AudioClip& c) { release(c); });
}

void SdlAudio::releaseClips() {
    while (!owned_.empty()) release(*owned_.begin()->first);
}

}  // namespace wl::sdl
