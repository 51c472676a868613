#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "platform/resources.h"

namespace wl::sdl {

namespace {
// The mixer is one per process.
bool g_mixerOpen = false;
SdlAudio* g_waiting = nullptr;  // made while the files were pending: opens when they arrive

constexpr int kRate = 44100;
constexpr int kBlockFrames = 512;

void rampEffect(int, void* stream, int bytes, void* ramp) {
    static_cast<StopRamp*>(ramp)->apply(static_cast<int16_t*>(stream), bytes / 4, 2);
}

void limiterEffect(int, void* stream, int bytes, void* limiter) {
    static_cast<SoftLimiter*>(limiter)->process(static_cast<int16_t*>(stream), bytes / 4);
}
}  // namespace

SdlAudio::SdlAudio() {
    if (g_mixerOpen || (g_waiting && g_waiting != this)) {
        error_ = "another SdlAudio has the sound device";
        return;
    }
    if (filesPending_) {
        error_ = "the sound starts once its files are in";
        g_waiting = this;
        return;
    }
    openDevice();
}

void SdlAudio::setFilesPending(bool pending) {
    filesPending_ = pending;
    if (pending || !g_waiting) return;
    SdlAudio* waiting = g_waiting;
    g_waiting = nullptr;
    waiting->error_.clear();
    waiting->openDevice();
}

void SdlAudio::openDevice() {
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error_ = std::string("no sound: ") + SDL_GetError();
            return;
        }
        startedAudio_ = true;
    }
    // Small buffers: a tap should be heard with the touch, not a tenth of a second later.
    if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, kBlockFrames) != 0) {
        error_ = std::string("no sound: ") + Mix_GetError();
        if (startedAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        startedAudio_ = false;
        return;
    }
    Mix_AllocateChannels(kChannels);
    open_ = true;
    g_mixerOpen = true;

    // The shaping works on the 16-bit stereo asked for; a device that gave something else keeps
    // the mixer's own fades, and no limiter.
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    shaping_ = format == AUDIO_S16SYS && channels == 2;
    fadeFrames_ = rate * kStopFadeMs / 1000;
    // The fade starts with the next block mixed and lasts under two; a few more blocks of margin
    // cover a device that asks for blocks in bursts.
    expireMs_ = kStopFadeMs + 6 * kBlockFrames * 1000 / std::max(rate, 1);
    if (shaping_) {
        limiter_ = std::make_unique<SoftLimiter>(kMixCeiling, rate / 600, 0.12f, rate, channels);
        Mix_RegisterEffect(MIX_CHANNEL_POST, limiterEffect, nullptr, limiter_.get());
    }
}

SdlAudio::~SdlAudio() {
    if (g_waiting == this) g_waiting = nullptr;
    if (!open_) return;
    Mix_HaltChannel(-1);
    releaseClips();
    Mix_UnregisterAllEffects(MIX_CHANNEL_POST);
    Mix_CloseAudio();
    if (startedAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_mixerOpen = false;
}

int SdlAudio::mixerVolume(float volume) {
    return int(std::lround(clamp01(volume) * kMasterVolume * float(MIX_MAX_VOLUME)));
}

bool SdlAudio::load(const AudioClip& clip) {
    if (!open_ || filesPending_) return false;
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

bool SdlAudio::live(int channel) const {
    return Mix_Playing(channel) != 0 && !voices_[size_t(channel)].ramp.stopRequested() &&
           Mix_FadingChannel(channel) != MIX_FADING_OUT;
}

int SdlAudio::play(const AudioClip& clip, float volume, bool loop) {
    if (!open_) return -1;
    if (!load(clip)) return -1;
    auto* chunk = static_cast<Mix_Chunk*>(clip.data);
    // Too many copies of this sound already: the oldest makes way (loops are left alone).
    if (!loop) {
        int copies = 0, oldest = -1;
        for (int ch = 0; ch < kChannels; ++ch) {
            const Voice& v = voices_[size_t(ch)];
            if (v.chunk != chunk || v.loop || !live(ch)) continue;
            ++copies;
            if (oldest < 0 || v.started < voices_[size_t(oldest)].started) oldest = ch;
        }
        if (copies >= kMaxCopies) stop(oldest);
    }
    // The volume goes on before the sound starts, or the first buffer would play at
    // whatever the channel was left at.
    for (int ch = 0; ch < kChannels; ++ch) {
        Voice& v = voices_[size_t(ch)];
        // A stopped voice whose fade has run out is silent: its channel can be had at once.
        if (Mix_Playing(ch) && v.ramp.silent()) Mix_HaltChannel(ch);
        if (Mix_Playing(ch)) continue;
        v.ramp.reset(fadeFrames_);
        v.chunk = chunk;
        v.loop = loop;
        v.started = ++starts_;
        Mix_Volume(ch, mixerVolume(volume));
        if (Mix_PlayChannel(ch, chunk, loop ? -1 : 0) < 0) return -1;
        // The mixer drops a channel's effects when its sound ends, so each play registers anew.
        if (shaping_) Mix_RegisterEffect(ch, rampEffect, nullptr, &v.ramp);
        if (paused_) Mix_Pause(ch);
        return ch;
    }
    return -1;  // every channel busy: this sound is dropped
}

void SdlAudio::stop(int channel) {
    // A hard stop in the middle of a wave clicks, and a growing tree stops and restarts its
    // sound many times a second: the voice fades out sample by sample, then its channel ends.
    if (!validChannel(channel) || !Mix_Playing(channel)) return;
    if (!shaping_) {
        Mix_FadeOutChannel(channel, kStopFadeMs);
        return;
    }
    voices_[size_t(channel)].ramp.requestStop();
    Mix_ExpireChannel(channel, expireMs_);
}

// A channel fading out after stop() is stopped as far as the toy is concerned.
bool SdlAudio::playing(int channel) const { return validChannel(channel) && live(channel); }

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
