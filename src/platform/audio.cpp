#include "audio.h"

#include "resources.h"

namespace wl {

void Audio::record(const AudioClip& clip) { log_.push_back({frame_ ? frame_() : 0, clip.name}); }

void Audio::playOneShot(AudioSource& source, const AudioClip* clip) {
    if (!clip) return;
    if (!clip->data) backend_.load(*clip);
    backend_.play(*clip, source.volume, false);
    record(*clip);
}

void Audio::play(AudioSource& source, Logged logged) {
    // A finished clip's channel may already carry someone else's sound: stop only our own.
    if (source.channel >= 0 && isPlaying(source)) backend_.stop(source.channel);
    source.channel = -1;
    source.playing = false;
    if (!source.clip) return;
    if (!source.clip->data) backend_.load(*source.clip);
    source.channel = backend_.play(*source.clip, source.volume, source.loop);
    source.playing = true;
    source.startedAt = clock_ ? clock_() : 0;
    if (logged == Logged::Yes) record(*source.clip);
}

void Audio::stop(AudioSource& source) {
    if (source.channel >= 0 && isPlaying(source)) backend_.stop(source.channel);
    source.channel = -1;
    source.playing = false;
}

bool Audio::isPlaying(const AudioSource& source) const {
    // Judged by the clip's length on the frame clock, so headless runs and replays agree with play.
    if (!source.playing || !source.clip) return false;
    return source.loop || (clock_ ? clock_() : 0) - source.startedAt < source.clip->seconds;
}

void Audio::setVolume(AudioSource& source, float volume) {
    source.volume = volume;
    if (source.channel >= 0 && isPlaying(source)) backend_.setVolume(source.channel, volume);
}

void Audio::setClip(AudioSource& source, const AudioClip* clip) {
    if (source.clip == clip) return;
    bool wasPlaying = isPlaying(source);
    stop(source);
    source.clip = clip;
    if (wasPlaying) play(source);
}

}  // namespace wl
