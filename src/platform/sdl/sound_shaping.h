#pragma once
// Sample-level shaping of the mixer's output, kept apart from SDL so it can be tested on plain
// buffers: a smooth fade for a stopped voice, and a limiter that keeps the whole mix soft.
// Both work on interleaved signed 16-bit frames and run on the audio thread.
#include <atomic>
#include <cstdint>
#include <vector>

namespace wl::sdl {

// Fades one voice to silence over a fixed number of frames, sample by sample, along a raised
// cosine, then keeps it silent. The mixer applies volume once per block (hundreds of samples),
// so a fade done through the volume is a staircase that clicks; this is not.
class StopRamp {
public:
    explicit StopRamp(int fadeFrames = 0) : fadeFrames_(fadeFrames) {}
    // From any thread: arms the fade, which begins with the next block processed.
    void reset(int fadeFrames);
    void requestStop() { stopRequested_.store(true, std::memory_order_release); }
    bool stopRequested() const { return stopRequested_.load(std::memory_order_acquire); }
    // On the audio thread: shapes one block in place.
    void apply(int16_t* samples, int frames, int channels);
    // True once every sample from here on is silent.
    bool silent() const { return done_.load(std::memory_order_acquire); }

private:
    int fadeFrames_;
    int position_ = 0;  // frames into the fade
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> done_{false};
};

// A look-ahead peak limiter for the finished mix. The gain for each frame is the smallest any
// frame within the look-ahead needs, averaged over the same span, so it falls smoothly before a
// peak arrives (never exceeding the ceiling) and rises again slowly after it; the output is
// delayed by the look-ahead. Below the ceiling the sound passes unchanged.
class SoftLimiter {
public:
    SoftLimiter(float ceiling, int lookaheadFrames, float releaseSeconds, int sampleRate, int channels);
    void process(int16_t* samples, int frames);
    float ceiling() const { return ceiling_; }

private:
    float ceiling_;      // in full-scale units, 0..1
    int lookahead_;
    int channels_;
    float releaseStep_;  // gain regained per frame
    float released_ = 1.0f;
    float boxSum_;
    int head_ = 0;
    std::vector<float> need_;     // gain each of the last `lookahead_` frames needs
    std::vector<float> held_;     // released minimum gains averaged by the box
    std::vector<int16_t> delay_;  // the frames waiting for their gain
};

}  // namespace wl::sdl
