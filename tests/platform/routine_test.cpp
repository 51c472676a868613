// Routines through frames at a fixed 60 frames per second.
#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/store.h"

namespace wl {
namespace {

struct Bare {
    Resources res{"/nonexistent"};
    SilentAudio backend;
    Audio audio{backend};
    Store store;
    Scene scene{res, audio, store};
};

class Recorder : public Behaviour {
public:
    const char* className() const override { return "Recorder"; }
    std::vector<std::string> log;
    Routine waitThenLog(double seconds, std::string tag) {
        log.push_back(tag + ":start@" + std::to_string(scene().frameCount()));
        co_await wait(seconds);
        log.push_back(tag + ":end@" + std::to_string(scene().frameCount()));
    }
    Routine frames(int n) {
        for (int i = 0; i < n; ++i) {
            log.push_back("frame@" + std::to_string(scene().frameCount()));
            co_await nextFrame();
        }
    }
    bool flag = false;
    Routine waitFlag() {
        co_await until([this] { return flag; });
        log.push_back("flag@" + std::to_string(scene().frameCount()));
    }
    Routine stopper(std::string victim) {
        co_await nextFrame();
        stopRoutine(victim);
        log.push_back("stopped " + victim + "@" + std::to_string(scene().frameCount()));
    }
    Routine selfStop() {
        log.push_back("self:before");
        stopRoutine("self");
        co_await nextFrame();
        log.push_back("self:after");  // never reached
    }
};

Recorder& addRecorder(Scene& scene) {
    Object& o = scene.create("r");
    return static_cast<Recorder&>(o.addBehaviour(std::make_unique<Recorder>()));
}

// The frame on which a wait started at frame 1 ends: ceil(seconds * 60) frames later.
TEST(Routine, WaitEndsOnTheExactFrame) {
    struct Case { double seconds; uint64_t endFrame; };
    for (Case c : {Case{0.1, 7}, Case{1.5, 91}, Case{3.0, 181}}) {
        Bare w;
        Recorder& r = addRecorder(w.scene);
        w.scene.frame(1.0 / 60);
        r.startRoutine("w", r.waitThenLog(c.seconds, "w"));
        ASSERT_EQ(r.log.size(), 1u) << "starting runs at once up to the first wait";
        EXPECT_EQ(r.log[0], "w:start@1");
        for (int i = 0; i < 400 && r.log.size() < 2; ++i) w.scene.frame(1.0 / 60);
        ASSERT_EQ(r.log.size(), 2u);
        EXPECT_EQ(r.log[1], "w:end@" + std::to_string(c.endFrame)) << c.seconds << " s";
    }
}

TEST(Routine, NextFrameResumesOncePerFrame) {
    Bare w;
    Recorder& r = addRecorder(w.scene);
    r.startRoutine("f", r.frames(3));
    w.scene.frame(1.0 / 60);
    w.scene.frame(1.0 / 60);
    w.scene.frame(1.0 / 60);
    EXPECT_EQ(r.log, (std::vector<std::string>{"frame@0", "frame@1", "frame@2"}));
    EXPECT_FALSE(r.routineRunning("f"));
}

TEST(Routine, UntilIsTestedOncePerFrameAndAtOnce) {
    Bare w;
    Recorder& r = addRecorder(w.scene);
    r.flag = true;
    r.startRoutine("u", r.waitFlag());
    EXPECT_EQ(r.log, (std::vector<std::string>{"flag@0"})) << "a condition that holds does not wait a frame";
    r.log.clear();
    r.flag = false;
    r.startRoutine("u", r.waitFlag());
    w.scene.frame(1.0 / 60);
    w.scene.frame(1.0 / 60);
    EXPECT_TRUE(r.log.empty());
    r.flag = true;
    w.scene.frame(1.0 / 60);
    EXPECT_EQ(r.log, (std::vector<std::string>{"flag@3"}));
}

TEST(Routine, StoppedFromInsideAnotherEndsAtOnce) {
    Bare w;
    Recorder& r = addRecorder(w.scene);
    r.startRoutine("victim", r.frames(100));
    r.startRoutine("stopper", r.stopper("victim"));
    w.scene.frame(1.0 / 60);  // victim logs frame@1 (it comes first), then the stopper stops it
    w.scene.frame(1.0 / 60);
    w.scene.frame(1.0 / 60);
    EXPECT_EQ(r.log, (std::vector<std::string>{"frame@0", "frame@1", "stopped victim@1"}));
    EXPECT_FALSE(r.routineRunning("victim"));
}

TEST(Routine, ARoutineThatStopsItselfEndsAtItsNextWait) {
    Bare w;
    Recorder& r = addRecorder(w.scene);
    r.startRoutine("self", r.selfStop());
    w.scene.frame(1.0 / 60);
    w.scene.frame(1.0 / 60);
    EXPECT_EQ(r.log, (std::vector<std::string>{"self:before"}));
}

TEST(Routine, EndsWithItsObject) {
    Bare w;
    Recorder& r = addRecorder(w.scene);
    r.startRoutine("f", r.frames(100));
    w.scene.frame(1.0 / 60);
    w.scene.destroy(r.object());
    w.scene.frame(1.0 / 60);
    w.scene.frame(1.0 / 60);
    EXPECT_EQ(w.scene.objectCount(), 0u);
}

TEST(Routine, PausesWhileItsObjectIsInactive) {
    Bare w;
    Recorder& r = addRecorder(w.scene);
    r.startRoutine("f", r.frames(100));
    r.object().setActive(false);
    w.scene.frame(1.0 / 60);
    w.scene.frame(1.0 / 60);
    EXPECT_EQ(r.log.size(), 1u);
    r.object().setActive(true);
    w.scene.frame(1.0 / 60);
    EXPECT_EQ(r.log.size(), 2u);
}

}  // namespace
}  // namespace wl
