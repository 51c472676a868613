/*
 * Fades a stopped voice to silence and holds a mix under a ceiling, both by rewriting interleaved
 * samples in place. The fade leaves blocks untouched until a stop is requested, then counts its
 * position across blocks. The limiter's rings share one head index and carry over between calls,
 * so a stream must be fed in order.
 */
#include "platform/sdl/sound_shaping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace wl::sdl {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Clamped while still a long, so 32768 becomes 32767 instead of wrapping negative.
int16_t toSample(float v) { return int16_t(std::clamp(std::lround(v), -32768L, 32767L)); }
}  // namespace

void StopRamp::reset(int fadeFrames) {
    fadeFrames_ = std::max(1, fadeFrames);
    position_ = 0;
    done_.store(false, std::memory_order_release);
    stopRequested_.store(false, std::memory_order_release);
}

void StopRamp::apply(int16_t* samples, int frames, int channels) {
    if (!stopRequested()) return;
    if (silent()) {
        std::fill(samples, samples + frames * channels, int16_t(0));
        return;
    }
    for (int f = 0; f < frames; ++f) {
        float gain = 0.0f;
        // With fadeFrames_ = 4 the gains run 1, 0.85, 0.5, 0.15, then 0; starting at 1 avoids a
        // step.
        if (position_ < fadeFrames_) gain = float(0.5 * (1.0 + std::cos(kPi * position_ / fadeFrames_)));
        ++position_;
        for (int c = 0; c < channels; ++c) {
            int16_t& s = samples[f * channels + c];
            s = toSample(float(s) * gain);
        }
    }
    if (position_ >= fadeFrames_) done_.store(true, std::memory_order_release);
}

// The delay starts full of zeros, so the first lookahead_ frames out are silent.
SoftLimiter::SoftLimiter(float ceiling, int lookaheadFrames, float releaseSeconds, int sampleRate, int channels)
    : ceiling_(ceiling),
      lookahead_(std::max(1, lookaheadFrames)),
      channels_(std::max(1, channels)),
      releaseStep_(1.0f / std::max(1.0f, releaseSeconds * float(sampleRate))),
      boxSum_(float(lookahead_)),
      need_(size_t(lookahead_ + 1), 1.0f),
      held_(size_t(lookahead_), 1.0f),
      delay_(size_t(lookahead_ * channels_), 0) {}

void SoftLimiter::process(int16_t* samples, int frames) {
    // The frame leaving the delay is `lookahead_` frames old. The box average covers the last
    // `lookahead_` released gains, each the minimum over `lookahead_ + 1` frames that includes
    // the leaving frame, so the gain it gets is never more than that frame needs.
    const float full = 32768.0f;
    const int needSize = lookahead_ + 1;
    for (int f = 0; f < frames; ++f) {
        int16_t* frame = samples + f * channels_;
        int peak = 0;
        // One peak across the channels gives them one gain, keeping their balance; int because
        // -32768 has no positive int16_t.
        for (int c = 0; c < channels_; ++c) peak = std::max(peak, std::abs(int(frame[c])));
        float level = float(peak) / full;
        float need = level > ceiling_ ? ceiling_ / level : 1.0f;
        need_[size_t(head_ % needSize)] = need;
        float lowest = *std::min_element(need_.begin(), need_.end());
        // Drops at once to the lowest need, but climbs by at most releaseStep_ a frame.
        released_ = std::min(lowest, released_ + releaseStep_);
        size_t slot = size_t(head_ % lookahead_);
        boxSum_ += released_ - held_[slot];
        held_[slot] = released_;
        float gain = std::min(1.0f, boxSum_ / float(lookahead_));
        for (int c = 0; c < channels_; ++c) {
            int16_t& delayed = delay_[slot * size_t(channels_) + size_t(c)];
            int16_t incoming = frame[c];
            frame[c] = toSample(float(delayed) * gain);
            delayed = incoming;
        }
        // Wraps at a multiple of both ring lengths, so neither modulo skips a slot: a look-ahead
        // of 4 wraps at 20.
        head_ = (head_ + 1) % (lookahead_ * needSize);
    }
    // Rounding drift in the running sum is removed now and then.
    float sum = 0.0f;
    for (float h : held_) sum += h;
    boxSum_ = sum;
}

}  // namespace wl::sdl
