// A looping audio source on an object: it plays past its clip's length, its clip can be replaced,
// its volume can change every frame, and stopping it silences it.
#include <gtest/gtest.h>

#include <map>

#include "platform/audio.h"
#include "platform/resources.h"

namespace wl::test {
namespace {

// Keeps what each channel is doing.
struct Channels : AudioBackend {
    // A channel stays on until it is stopped, since this backend has no clock. An end by clip
    // length must therefore come from Audio.
    struct Channel { std::string clip; bool loop = false; bool on = false; float volume = 0; };
    std::map<int, Channel> channels;
    int next = 0;
    bool load(const AudioClip&) override { return true; }
    int play(const AudioClip& c, float volume, bool loop) override {
        channels[next] = {c.name, loop, true, volume};
        // Numbers are not reused, so a stopped channel's record can still be checked after another
        // sound starts.
        return next++;
    }
    void stop(int ch) override { channels[ch].on = false; }
    // The lookup comes first because at() throws for a channel that was never played.
    bool playing(int ch) const override { return channels.count(ch) && channels.at(ch).on; }
    void setVolume(int ch, float v) override { channels[ch].volume = v; }
    void pauseAll(bool) override {}
    int sounding() const {
        int n = 0;
        for (auto& [ch, c] : channels) n += c.on ? 1 : 0;
        return n;
    }
};

AudioClip clip(const std::string& name, float seconds) {
    AudioClip c;
    c.name = name;
    c.path = "audio/" + name;
    c.seconds = seconds;
    return c;
}

struct Looping : ::testing::Test {
    Channels backend;
    // Audio is built on the backend, so the backend has to be declared before it.
    Audio audio{backend};
    double now = 0;
    AudioClip waterfall = clip("waterfall", 2), splash = clip("splash", 1);
    AudioSource source;
    void SetUp() override {
        // Both clocks read the same variable, so a test moves time by assigning to it: 0.5 seconds
        // is frame 30.
        audio.setFrameSource([this] { return uint64_t(now * 60); }, [this] { return now; });
        source.loop = true;
        source.clip = &waterfall;
    }
};

TEST_F(Looping, PlaysOnPastItsClipsLength) {
    audio.play(source);
    // Ten seconds is five lengths of the two-second clip.
    now = 10;
    EXPECT_TRUE(audio.isPlaying(source));
    ASSERT_EQ(backend.channels.size(), 1u);
    EXPECT_TRUE(backend.channels[0].loop);
    source.loop = false;
    audio.play(source);
    // The second play starts at 10 and its clip ends at 12, so 12.5 is past the end although the
    // backend's channel is still on.
    now = 12.5;
    EXPECT_FALSE(audio.isPlaying(source)) << "a clip that does not loop ends with its length";
}

TEST_F(Looping, ReplacingTheClipCutsTheOldOneAndLoopsTheNew) {
    audio.play(source);
    now = 1;
    source.clip = &splash;
    // Playing a source that already sounds stops channel 0 and starts the new clip on channel 1.
    audio.play(source);
    EXPECT_EQ(backend.sounding(), 1);
    EXPECT_FALSE(backend.channels[0].on);
    EXPECT_EQ(backend.channels[1].clip, "splash");
    EXPECT_TRUE(backend.channels[1].loop);
    // A direct play is logged even when the source loops.
    ASSERT_EQ(audio.log().size(), 2u);
    EXPECT_EQ(audio.log()[1].name, "splash");
}

TEST_F(Looping, AVolumeChangedEveryFrameReachesTheSoundingChannel) {
    audio.play(source);
    for (int f = 1; f <= 30; ++f) {
        now = f / 60.0;
        audio.setVolume(source, f / 30.0f);
        EXPECT_FLOAT_EQ(backend.channels[0].volume, f / 30.0f);
    }
    audio.stop(source);
    EXPECT_EQ(backend.sounding(), 0);
    EXPECT_FALSE(audio.isPlaying(source));
    audio.setVolume(source, 0.2f);
    EXPECT_FLOAT_EQ(source.volume, 0.2f);
    // The channel keeps the 1.0 from frame 30, while the source itself takes the new 0.2.
    EXPECT_FLOAT_EQ(backend.channels[0].volume, 1.0f) << "a stopped channel may carry another sound now";
}

}  // namespace
}  // namespace wl::test
