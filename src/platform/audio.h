#pragma once
// Sound: clips played on audio sources. The backend (SDL_mixer, or none headless) does the
// mixing; every sound effect started (every clip but a source's own loop) is also written to the
// sound log.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "parts.h"

namespace wl {

struct AudioClip;

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual bool load(const AudioClip& clip) = 0;  // decode into clip.data
    // Returns the channel it plays on, or -1.
    virtual int play(const AudioClip& clip, float volume, bool loop) = 0;
    virtual void stop(int channel) = 0;
    virtual bool playing(int channel) const = 0;
    virtual void setVolume(int channel, float volume) = 0;
    virtual void pauseAll(bool paused) = 0;
};

// Plays nothing and reports every channel silent once its clip's length has passed in frames.
class SilentAudio : public AudioBackend {
public:
    bool load(const AudioClip&) override { return true; }
    int play(const AudioClip&, float, bool) override { return next_++; }
    void stop(int) override {}
    bool playing(int) const override { return false; }
    void setVolume(int, float) override {}
    void pauseAll(bool) override {}
private:
    int next_ = 0;
};

class Audio {
public:
    explicit Audio(AudioBackend& backend) : backend_(backend) {}
    void setFrameSource(std::function<uint64_t()> frame, std::function<double()> clock) {
        frame_ = std::move(frame);
        clock_ = std::move(clock);
    }

    // Plays the clip once over whatever the source plays.
    void playOneShot(AudioSource& source, const AudioClip* clip);
    // Makes the source's own clip start from its beginning, replacing what it played. A bed that
    // the content starts with its object (the rain under the cloud, silent until it rains) is not
    // a sound anyone made, so it stays out of the sound log.
    enum class Logged { Yes, No };
    void play(AudioSource& source, Logged logged = Logged::Yes);
    void stop(AudioSource& source);
    bool isPlaying(const AudioSource& source) const;
    // Takes effect on the sound already playing, so a behaviour may change it every frame.
    void setVolume(AudioSource& source, float volume);
    // Gives the source another clip of its own; a source that was playing goes on with the new
    // one from its beginning, at the same volume and looping as before.
    void setClip(AudioSource& source, const AudioClip* clip);

    struct LogLine { uint64_t frame; std::string name; };
    const std::vector<LogLine>& log() const { return log_; }
    AudioBackend& backend() { return backend_; }

private:
    void record(const AudioClip& clip);
    AudioBackend& backend_;
    std::function<uint64_t()> frame_;
    std::function<double()> clock_;
    std::vector<LogLine> log_;
};

}  // namespace wl
