// Audio sources on objects: a loop that starts with its object, follows a volume changed every
// frame, takes a new clip while it plays and ends with its object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/store.h"

namespace wl::test {
namespace {

// Tests step a small scene and compare the exact text of the calls that Audio made on a recording
// backend. Frames start the sources marked to play on start, calls on Audio change the clip or
// volume, and destroying an object stops its sound. Since each play line carries its channel
// number, the lists also show the order of calls and which sound was replaced.
class CallLog : public AudioBackend {
public:
    std::vector<std::string> calls;
    bool load(const AudioClip&) override { return true; }
    int play(const AudioClip& clip, float volume, bool loop) override {
        // A looping rain clip at volume 0.5 on the first channel reads "loop rain 0 at 50".
        calls.push_back((loop ? "loop " : "play ") + clip.name + " " + std::to_string(next_) + " at " + fmt(volume));
        return next_++;
    }
    void stop(int channel) override { calls.push_back("stop " + std::to_string(channel)); }
    // The backend never reports an end, so a sound stops counting as playing only through Audio's
    // own decision.
    bool playing(int) const override { return true; }
    void setVolume(int channel, float volume) override {
        calls.push_back("volume " + std::to_string(channel) + " " + fmt(volume));
    }
    void pauseAll(bool) override {}

private:
    // Volumes are written as whole percents, rounded to the nearest, so that expected strings hold
    // no float digits: 0.25 becomes 25.
    static std::string fmt(float v) { return std::to_string(int(v * 100 + 0.5f)); }
    int next_ = 0;
};

struct AudioScene {
    // The clips are filled in by hand below, so no resource directory is needed.
    Resources res{"/nonexistent"};
    CallLog backend;
    Audio audio{backend};
    Store store;
    // The scene is built from the three members above, so they must be declared before it.
    Scene scene{res, audio, store};
    AudioClip rain, waterfall;

    AudioScene() {
        rain.name = "rain";
        rain.seconds = 2;
        waterfall.name = "waterfall";
        waterfall.seconds = 2;
        // Audio takes frame number and time from the scene, so its clock moves only when a test
        // steps frames.
        audio.setFrameSource([this] { return scene.frameCount(); }, [this] { return scene.time(); });
    }
    AudioSource& loopOn(Object& o, float volume = 0) {
        AudioSource& a = o.addAudio();
        a.clip = &rain;
        a.loop = true;
        a.playOnStart = true;
        a.volume = volume;
        // The source is returned by reference so that a test can change its flags before the first
        // frame acts on them.
        return a;
    }
    void frames(int n) { for (int i = 0; i < n; ++i) scene.frame(1.0 / 60); }
};

TEST(AudioSources, ALoopPlaysFromItsObjectsFirstActiveFrame) {
    AudioScene s;
    Object& cloud = s.scene.create("cloud");
    AudioSource& a = s.loopOn(cloud);
    Object& hidden = s.scene.create("hidden");
    hidden.setActive(false);
    s.loopOn(hidden);
    EXPECT_TRUE(s.backend.calls.empty()) << "nothing plays before a frame";

    s.frames(1);
    ASSERT_EQ(s.backend.calls, std::vector<std::string>{"loop rain 0 at 0"});
    EXPECT_TRUE(s.audio.isPlaying(a));
    EXPECT_TRUE(s.audio.log().empty()) << "a loop is not a sound effect";

    s.frames(3);
    EXPECT_EQ(s.backend.calls.size(), 1u) << "started once, not every frame";
    hidden.setActive(true);
    s.frames(1);
    // The second loop gets channel 1 because the first still holds channel 0.
    EXPECT_EQ(s.backend.calls.back(), "loop rain 1 at 0") << "an inactive object's loop waits for it";
}

TEST(AudioSources, AnOwnClipThatDoesNotLoopIsLoggedAsAnEffect) {
    AudioScene s;
    Object& o = s.scene.create("speaker");
    AudioSource& a = s.loopOn(o);
    // The flag has to change before the first frame, which is when the source starts.
    a.loop = false;
    s.frames(3);
    // Three frames give one entry, so a source starts once and is not played again on later
    // frames.
    ASSERT_EQ(s.audio.log().size(), 1u);
    EXPECT_EQ(s.audio.log()[0].frame, 1u);
    EXPECT_EQ(s.audio.log()[0].name, "rain");
}

TEST(AudioSources, ASourceWithoutPlayOnStartStaysSilent) {
    AudioScene s;
    Object& o = s.scene.create("quiet");
    s.loopOn(o).playOnStart = false;
    s.frames(2);
    EXPECT_TRUE(s.backend.calls.empty());
}

TEST(AudioSources, TheVolumeReachesThePlayingSoundEveryFrame) {
    AudioScene s;
    Object& cloud = s.scene.create("cloud");
    AudioSource& a = s.loopOn(cloud);
    s.frames(1);
    for (float v : {0.25f, 0.5f, 1.0f}) {
        s.audio.setVolume(a, v);
        s.frames(1);
    }
    // Each change makes one volume call on channel 0, and the frames between add no calls and no
    // restart.
    EXPECT_EQ(s.backend.calls, (std::vector<std::string>{"loop rain 0 at 0", "volume 0 25", "volume 0 50", "volume 0 100"}));
    EXPECT_FLOAT_EQ(a.volume, 1.0f);
}

TEST(AudioSources, ANewClipReplacesThePlayingOneAtTheSameVolume) {
    AudioScene s;
    Object& cloud = s.scene.create("cloud");
    AudioSource& a = s.loopOn(cloud, 0.5f);
    s.frames(1);
    s.audio.setClip(a, &s.waterfall);
    // The old channel is stopped before the new one starts, and the new sound keeps both the loop
    // flag and the volume.
    EXPECT_EQ(s.backend.calls, (std::vector<std::string>{"loop rain 0 at 50", "stop 0", "loop waterfall 1 at 50"}));
    EXPECT_EQ(a.clip, &s.waterfall);
    EXPECT_TRUE(s.audio.isPlaying(a));
    s.audio.setClip(a, &s.waterfall);
    EXPECT_EQ(s.backend.calls.size(), 3u) << "the same clip again changes nothing";
}

TEST(AudioSources, ANewClipOnASilentSourceWaitsToBePlayed) {
    AudioScene s;
    Object& o = s.scene.create("o");
    AudioSource& a = s.loopOn(o);
    a.playOnStart = false;
    s.audio.setClip(a, &s.waterfall);
    // Setting a clip starts nothing on a source that is not playing; the later play picks up the
    // new clip.
    EXPECT_TRUE(s.backend.calls.empty());
    EXPECT_FALSE(s.audio.isPlaying(a));
    s.audio.play(a);
    EXPECT_EQ(s.backend.calls, std::vector<std::string>{"loop waterfall 0 at 0"});
}

TEST(AudioSources, ALoopEndsWithItsObjectOrItsParent) {
    AudioScene s;
    Object& cloud = s.scene.create("cloud");
    Object& rain = s.scene.create("rain", &cloud);
    s.loopOn(rain);
    s.frames(1);
    s.scene.destroy(cloud);
    // The stop comes from the destroy call itself, with no frame in between, and reaches the
    // source on the child.
    EXPECT_EQ(s.backend.calls.back(), "stop 0");
    s.frames(2);
    // The two calls are the start and the stop; later frames do not start the loop again.
    EXPECT_EQ(s.backend.calls.size(), 2u);
}

TEST(AudioSources, AnObjectDestroyedBeforeItsFirstFrameNeverSounds) {
    AudioScene s;
    Object& o = s.scene.create("brief");
    s.loopOn(o);
    s.scene.destroy(o);
    s.frames(2);
    // The empty list also rules out a stop call for a sound that never began.
    EXPECT_TRUE(s.backend.calls.empty());
}

}  // namespace
}  // namespace wl::test
