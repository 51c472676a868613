#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/resources.h"
#include "platform/sdl/mixer_lib.h"

namespace wl::sdl {

namespace {
// The mixer is one per process: this one has the device, or will open it.
SdlAudio* g_owner = nullptr;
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

SdlAudio::SdlAudio() : SdlAudio(mixerLibrary(), Open::Now) {}

SdlAudio::SdlAudio(MixerLibrary& library, Open when, std::function<void(const std::string&)> onSilent)
    : library_(library), onSilent_(std::move(onSilent)) {
    if (g_owner) {
        error_ = "another SdlAudio has the sound device";
        return;
    }
    g_owner = this;
    if (filesPending_) {
        error_ = "the sound starts once its files are in";
        g_waiting = this;
        return;
    }
    if (when == Open::Now) {
        openDevice();
    } else {
        deferred_ = true;
        error_ = "the sound device is not open yet";
    }
}

void SdlAudio::setFilesPending(bool pending) {
    filesPending_ = pending;
    if (pending || !g_waiting) return;
    SdlAudio* waiting = g_waiting;
    g_waiting = nullptr;
    waiting->error_.clear();
    waiting->openDevice();
}

void SdlAudio::openIfLoaded() {
    if (deferred_ && library_.loaded()) openDevice();
}

bool SdlAudio::settle() {
    if (deferred_) openDevice();
    return open_;
}

bool SdlAudio::ok() { return settle(); }

void SdlAudio::openDevice() {
    deferred_ = false;
    auto silent = [this](const std::string& why) {
        dropHeld();
        error_ = "no sound: " + why;
        if (g_owner == this) g_owner = nullptr;
        if (onSilent_) onSilent_(error_);
    };
    mix_ = library_.api();
    if (!mix_) return silent(library_.error());
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return silent(SDL_GetError());
        startedAudio_ = true;
    }
    // Small buffers: a tap should be heard with the touch, not a tenth of a second later.
    // SDL's audio stays up even so, until close() shuts it down as asked: shutting it down now
    // would wait for its device-watching thread.
    if (mix_->OpenAudio(kRate, AUDIO_S16SYS, 2, kBlockFrames) != 0) return silent(Mix_GetError());
    mix_->AllocateChannels(kChannels);
    open_ = true;
    error_.clear();

    // The shaping works on the 16-bit stereo asked for; a device that gave something else keeps
    // the mixer's own fades, and no limiter.
    int rate = 0, channels = 0;
    Uint16 format = 0;
    mix_->QuerySpec(&rate, &format, &channels);
    shaping_ = format == AUDIO_S16SYS && channels == 2;
    fadeFrames_ = rate * kStopFadeMs / 1000;
    // The fade starts with the next block mixed and lasts under two; a few more blocks of margin
    // cover a device that asks for blocks in bursts.
    expireMs_ = kStopFadeMs + 6 * kBlockFrames * 1000 / std::max(rate, 1);
    if (shaping_) {
        limiter_ = std::make_unique<SoftLimiter>(kMixCeiling, rate / 600, 0.12f, rate, channels);
        mix_->RegisterEffect(MIX_CHANNEL_POST, limiterEffect, nullptr, limiter_.get());
    }
    startHeld();
}

int SdlAudio::hold(const AudioClip& clip, float volume) {
    for (int ch = 0; ch < kChannels; ++ch) {
        Voice& v = voices_[size_t(ch)];
        if (v.held) continue;
        v.held = &clip;
        v.heldVolume = volume;
        return ch;
    }
    return -1;
}

void SdlAudio::startHeld() {
    for (int ch = 0; ch < kChannels; ++ch) {
        Voice& v = voices_[size_t(ch)];
        const AudioClip* clip = std::exchange(v.held, nullptr);
        if (clip && load(*clip)) start(ch, static_cast<Mix_Chunk*>(clip->data), v.heldVolume, true);
    }
}

void SdlAudio::dropHeld() {
    for (Voice& v : voices_) v.held = nullptr;
}

bool SdlAudio::held(int channel) const {
    return channel >= 0 && channel < kChannels && voices_[size_t(channel)].held;
}

SdlAudio::~SdlAudio() { close(Driver::Quit); }

void SdlAudio::close(Driver driver) {
    deferred_ = false;
    dropHeld();
    if (g_waiting == this) g_waiting = nullptr;
    if (g_owner == this) g_owner = nullptr;
    if (open_) {
        mix_->HaltChannel(-1);
        releaseClips();
        mix_->UnregisterAllEffects(MIX_CHANNEL_POST);
        mix_->CloseAudio();
        open_ = false;
    }
    if (startedAudio_ && driver == Driver::Quit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    startedAudio_ = false;
}

int SdlAudio::mixerVolume(float volume) {
    return int(std::lround(clamp01(volume) * kMasterVolume * float(MIX_MAX_VOLUME)));
}

bool SdlAudio::load(const AudioClip& clip) {
    // Decoding needs the device's format: before it is open, play() decodes when it opens it.
    if (!open_ || filesPending_) return false;
    auto it = owned_.find(&clip);
    if (it != owned_.end() && clip.data == it->second) return true;
    if (it != owned_.end()) release(clip);
    Mix_Chunk* chunk = mix_->LoadWAV(clip.file.c_str());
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
    return mix_->Playing(channel) != 0 && !voices_[size_t(channel)].ramp.stopRequested() &&
           mix_->FadingChannel(channel) != MIX_FADING_OUT;
}

int SdlAudio::play(const AudioClip& clip, float volume, bool loop) {
    // Before the device is open, a loop keeps a channel and starts on it when the device opens
    // (a bed under the woodland, silent at first, does not hold up the first picture); any other
    // sound must be heard now, so it opens the device, waiting for the library if need be.
    if (deferred_ && loop) return hold(clip, volume);
    if (!settle()) return -1;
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
        if (mix_->Playing(ch) && v.ramp.silent()) mix_->HaltChannel(ch);
        if (mix_->Playing(ch)) continue;
        return start(ch, chunk, volume, loop) ? ch : -1;
    }
    return -1;  // every channel busy: this sound is dropped
}

bool SdlAudio::start(int channel, Mix_Chunk* chunk, float volume, bool loop) {
    Voice& v = voices_[size_t(channel)];
    v.ramp.reset(fadeFrames_);
    v.chunk = chunk;
    v.loop = loop;
    v.started = ++starts_;
    mix_->Volume(channel, mixerVolume(volume));
    if (mix_->PlayChannel(channel, chunk, loop ? -1 : 0) < 0) return false;
    // The mixer drops a channel's effects when its sound ends, so each play registers anew.
    if (shaping_) mix_->RegisterEffect(channel, rampEffect, nullptr, &v.ramp);
    if (paused_) mix_->Pause(channel);
    return true;
}

void SdlAudio::stop(int channel) {
    if (held(channel)) {
        voices_[size_t(channel)].held = nullptr;
        return;
    }
    // A hard stop in the middle of a wave clicks, and a growing tree stops and restarts its
    // sound many times a second: the voice fades out sample by sample, then its channel ends.
    if (!validChannel(channel) || !mix_->Playing(channel)) return;
    if (!shaping_) {
        mix_->FadeOutChannel(channel, kStopFadeMs);
        return;
    }
    voices_[size_t(channel)].ramp.requestStop();
    mix_->ExpireChannel(channel, expireMs_);
}

// A channel fading out after stop() is stopped as far as the toy is concerned.
bool SdlAudio::playing(int channel) const { return held(channel) || (validChannel(channel) && live(channel)); }

void SdlAudio::setVolume(int channel, float volume) {
    if (held(channel)) voices_[size_t(channel)].heldVolume = volume;
    else if (validChannel(channel)) mix_->Volume(channel, mixerVolume(volume));
}

void SdlAudio::pauseAll(bool paused) {
    paused_ = paused;  // a device opened later starts its sounds paused too
    if (!open_) return;
    if (paused) mix_->Pause(-1);
    else mix_->Resume(-1);
}

void SdlAudio::release(const AudioClip& clip) {
    for (Voice& v : voices_)
        if (v.held == &clip) v.held = nullptr;
    auto it = owned_.find(&clip);
    if (it == owned_.end()) return;
    if (clip.data == it->second) clip.data = nullptr;
    mix_->FreeChunk(it->second);  // halts any channel still playing it
    owned_.erase(it);
}

void SdlAudio::releaseClips(const Resources& resources) {
    resources.forEachClip([this](const AudioClip& c) { release(c); });
}

void SdlAudio::releaseClips() {
    dropHeld();
    while (!owned_.empty()) release(*owned_.begin()->first);
}

}  // namespace wl::sdl
