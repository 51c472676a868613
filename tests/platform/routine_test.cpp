// Routines through frames at a fixed 60 frames per second.
#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/store.h"
#include "platform/waits.h"

namespace wl {
namespace {

// Drives coroutine routines through a scene whose frames are stepped by hand, and checks on which
// frame each part of a routine runs. A test builds the fixture, adds a logging behaviour to a new
// object, starts routines on it by name and calls scene.frame(dt). The routines log text tagged
// with scene().frameCount(), so comparing the whole log checks order and timing together. A count
// of live coroutine frames shows when a chain of awaited routines is freed. In the fixture the
// scene comes last because it is built from the members above it, and so it is destroyed first.
struct Bare {
    Resources res{"/nonexistent"};
    SilentAudio backend;
    Audio audio{backend};
    Store store;
    Scene scene{res, audio, store};
};

// The frame count is still 0 before the first call to scene.frame, so what a routine logs when
// started on a new scene reads "@0".
class Recorder : public Behaviour {
public:
    const char* className() const override { return "Recorder"; }
    std::vector<std::string> log;
    // The tag is taken by value so that the coroutine's own frame holds it; a reference to the
    // caller's temporary would dangle by the time the end line is written.
    Routine waitThenLog(double seconds, std::string tag) {
        log.push_back(tag + ":start@" + std::to_string(scene().frameCount()));
        co_await wait(seconds);
        log.push_back(tag + ":end@" + std::to_string(scene().frameCount()));
    }
    // Logs before it waits, so n lines need only n - 1 frames after the start, and one further
    // resume lets the loop finish.
    Routine frames(int n) {
        for (int i = 0; i < n; ++i) {
            log.push_back("frame@" + std::to_string(scene().frameCount()));
            co_await nextFrame();
        }
    }
    bool flag = false;
    Routine waitFlag() {
        // The condition reads the member through this at every test, so a test can change flag
        // between two frames and see the routine react.
        co_await until([this] { return flag; });
        log.push_back("flag@" + std::to_string(scene().frameCount()));
    }
    Routine stopper(std::string victim) {
        // Waiting first puts the stop inside a later frame, where the victim has its own turn too.
        co_await nextFrame();
        stopRoutine(victim);
        log.push_back("stopped " + victim + "@" + std::to_string(scene().frameCount()));
    }
    Routine selfStop() {
        log.push_back("self:before");
        // The name must be the one the test started this routine under. The coroutine is executing
        // at this moment, so the call returns into it and the stop takes hold at the wait below.
        stopRoutine("self");
        co_await nextFrame();
        log.push_back("self:after");  // never reached
    }
};

// The object takes ownership of the behaviour, so the returned reference is good only as long as
// the object lives. The cast holds because the behaviour handed over is a Recorder.
Recorder& addRecorder(Scene& scene) {
    Object& o = scene.create("r");
    return static_cast<Recorder&>(o.addBehaviour(std::make_unique<Recorder>()));
}

// The frame on which a wait started at frame 1 ends: ceil(seconds * 60) frames later.
TEST(Routine, WaitEndsOnTheExactFrame) {
    // At 60 frames a second the waits are 6, 90 and 180 frames long, so from frame 1 they end on
    // 7, 91 and 181. These are whole numbers of frames, where a rounding error in summed frame
    // times would show as one frame too many or too few.
    struct Case { double seconds; uint64_t endFrame; };
    for (Case c : {Case{0.1, 7}, Case{1.5, 91}, Case{3.0, 181}}) {
        Bare w;
        Recorder& r = addRecorder(w.scene);
        w.scene.frame(1.0 / 60);
        r.startRoutine("w", r.waitThenLog(c.seconds, "w"));
        ASSERT_EQ(r.log.size(), 1u) << "starting runs at once up to the first wait";
        EXPECT_EQ(r.log[0], "w:start@1");
        // The limit of 400 lies well above the longest case, 181, so a wait that does not end
        // fails the size check below instead of hanging the test.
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
    // The log is full after two frames. This third one resumes the routine after its last wait, so
    // the loop ends and the name no longer counts as running.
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
    // The first run has ended, so the name is free again. This run tests the flag at the start and
    // on frames 1 and 2 without success, then finds it set on frame 3.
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
    // A victim that was still resumed would add frame@2 and frame@3 here.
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
    // The Recorder belongs to the destroyed object, so r must not be used from here on; the check
    // below asks the scene instead. A routine resumed after this would run on a behaviour that is
    // gone.
    w.scene.destroy(r.object());
    w.scene.frame(1.0 / 60);
    w.scene.frame(1.0 / 60);
    EXPECT_EQ(w.scene.objectCount(), 0u);
}

TEST(Routine, PausesWhileItsObjectIsInactive) {
    Bare w;
    Recorder& r = addRecorder(w.scene);
    r.startRoutine("f", r.frames(100));
    // The one line in the log is from the start itself. Two frames add nothing while the object is
    // off, and the first frame after it is switched on resumes the routine where it stood.
    r.object().setActive(false);
    w.scene.frame(1.0 / 60);
    w.scene.frame(1.0 / 60);
    EXPECT_EQ(r.log.size(), 1u);
    r.object().setActive(true);
    w.scene.frame(1.0 / 60);
    EXPECT_EQ(r.log.size(), 2u);
}

// ---- routines that await routines ----

// Counts the coroutine frames alive, so a test sees a whole chain freed at once.
struct Alive {
    // One count is shared by every test in the process, so the exact numbers expected below hold
    // only if each earlier test has freed its coroutines.
    static inline int count = 0;
    Alive() { ++count; }
    ~Alive() { --count; }
    // A copy would not raise the count, yet its destructor would lower it, so copying is ruled
    // out.
    Alive(const Alive&) = delete;
};

// Routines that await others of the same behaviour. An awaited one has no name of its own: a test
// stops a chain through the name its outermost routine was started under. Those holding an Alive
// local are counted until they finish or are destroyed in mid-wait.
class Chain : public Behaviour {
public:
    const char* className() const override { return "Chain"; }
    std::vector<std::string> log;
    std::string at() const { return "@" + std::to_string(scene().frameCount()); }

    Routine waitFor(double seconds, std::string tag) {
        Alive alive;
        log.push_back(tag + ":start" + at());
        co_await wait(seconds);
        log.push_back(tag + ":end" + at());
    }
    Routine outer(double seconds) {
        Alive alive;
        log.push_back("outer:before" + at());
        co_await waitFor(seconds, "inner");
        log.push_back("outer:after" + at());
    }
    // depth levels, each waiting one frame before and after awaiting the next one in.
    Routine nested(int depth) {
        Alive alive;
        log.push_back("in" + std::to_string(depth) + at());
        co_await nextFrame();
        // The innermost level awaits nothing, which ends the recursion. Each level's "out" line
        // follows that of the level below it, so the log closes in the reverse of the order it
        // opened in.
        if (depth > 1) co_await nested(depth - 1);
        log.push_back("out" + std::to_string(depth) + at());
    }
    Routine noWait() {
        log.push_back("noWait" + at());
        // This makes the function a coroutine; without a co_ keyword in the body there would be no
        // Routine to return.
        co_return;
    }
    // Logs nothing, so it can be awaited hundreds of thousands of times without filling the log.
    Routine silent() { co_return; }
    Routine manyThatDoNotWait(int n) {
        for (int i = 0; i < n; ++i) co_await silent();
        log.push_back("all" + at());
    }
    Routine twoInARow() {
        co_await noWait();
        log.push_back("between" + at());
        co_await waitFor(0.05, "a");
        co_await waitFor(0.05, "b");
        log.push_back("done" + at());
    }
    bool flag = false;
    Routine untilFlag() {
        co_await until([this] { return flag; });
        log.push_back("flag" + at());
    }
    Routine awaitsUntil() {
        co_await untilFlag();
        log.push_back("outer" + at());
    }
    // Has no way out of its loop: it ends only when its coroutine is destroyed, and the destructor
    // of alive then records that.
    Routine forever() {
        Alive alive;
        for (;;) {
            log.push_back("tick" + at());
            co_await nextFrame();
        }
    }
    Routine middle() {
        Alive alive;
        co_await forever();
    }
    Routine awaitsForever() {
        Alive alive;
        // This inner routine finishes after one frame, so the chain has already dropped one link
        // and taken on another when a test stops it. The stop has to reach the link that is
        // current.
        co_await nested(1);
        co_await middle();
    }
    Routine stopsItsOwnChain() {
        Alive alive;
        co_await stopperInside();
        log.push_back("outer goes on until its next wait");
        co_await nextFrame();
        log.push_back("never");
    }
    Routine stopperInside() {
        Alive alive;
        co_await nextFrame();
        // Names the outermost routine while a routine that it awaits is running. This one still
        // finishes, and the awaiting one goes on as far as its own next wait.
        stopRoutine("chain");
        log.push_back("stopped" + at());
    }
    Routine starter() {
        log.push_back("starter:before" + at());
        // The first step of the started routine runs inside this call, so its "tick" falls between
        // the two lines of the starter.
        startRoutine("started", forever());
        log.push_back("starter:after" + at());
        co_await nextFrame();
        log.push_back("starter:next" + at());
    }
    Routine tagged(std::string tag, int n) {
        for (int i = 0; i < n; ++i) {
            log.push_back(tag + at());
            co_await nextFrame();
        }
    }

    float value = 0;
    Routine move(float target, float rate) {
        // The step writes into the member itself, so value has to outlive the routine; both belong
        // to this behaviour.
        co_await stepTowards(value, target, rate);
        log.push_back("arrived" + at());
    }
};

Chain& addChain(Scene& scene) {
    Object& o = scene.create("c");
    return static_cast<Chain&>(o.addBehaviour(std::make_unique<Chain>()));
}

using Log = std::vector<std::string>;

TEST(NestedRoutine, InnerRunsAtOnceAndTheOuterGoesOnInTheFrameItEnds) {
    Bare w;
    Chain& c = addChain(w.scene);
    w.scene.frame(1.0 / 60);
    c.startRoutine("chain", c.outer(0.1));
    EXPECT_EQ(c.log, (Log{"outer:before@1", "inner:start@1"})) << "the inner's first step is inside the start";
    // The wait takes six of these ten frames. The others show that nothing more is logged once the
    // chain has ended.
    for (int i = 0; i < 10; ++i) w.scene.frame(1.0 / 60);
    // An awaited wait ends on the same frame as the same wait at the top (WaitEndsOnTheExactFrame).
    EXPECT_EQ(c.log, (Log{"outer:before@1", "inner:start@1", "inner:end@7", "outer:after@7"}));
    EXPECT_FALSE(c.routineRunning("chain"));
    EXPECT_EQ(Alive::count, 0);
}

TEST(NestedRoutine, AnyDepthWaitsOnceAtEachLevelAndUnwindsInOneFrame) {
    Bare w;
    Chain& c = addChain(w.scene);
    c.startRoutine("chain", c.nested(3));
    // Only the outer level exists so far, since the next one is created after its first wait.
    EXPECT_EQ(Alive::count, 1);
    for (int i = 0; i < 5; ++i) w.scene.frame(1.0 / 60);
    // Levels 3, 2 and 1 open on frames 0, 1 and 2. On frame 3 the innermost wait ends and all
    // three levels close one after another, with no frame between them.
    EXPECT_EQ(c.log, (Log{"in3@0", "in2@1", "in1@2", "out1@3", "out2@3", "out3@3"}));
    EXPECT_EQ(Alive::count, 0);
}

TEST(NestedRoutine, AwaitingOneThatDoesNotWaitCostsNoFrame) {
    Bare w;
    Chain& c = addChain(w.scene);
    w.scene.frame(1.0 / 60);
    c.startRoutine("chain", c.twoInARow());
    EXPECT_EQ(c.log, (Log{"noWait@1", "between@1", "a:start@1"}));
    for (int i = 0; i < 10; ++i) w.scene.frame(1.0 / 60);
    // 0.05 s is three frames: the second inner starts on the frame the first ends.
    EXPECT_EQ(c.log, (Log{"noWait@1", "between@1", "a:start@1", "a:end@4", "b:start@4", "b:end@7", "done@7"}));
}

// Each awaited routine that ends at once returns before the next one starts, so a long run of
// them does not deepen the stack.
TEST(NestedRoutine, AwaitingManyThatDoNotWaitRunsThemAllInTheCall) {
    Bare w;
    Chain& c = addChain(w.scene);
    // No frame is stepped in this test: the whole loop runs inside startRoutine, which is why the
    // log reads "@0" and the name is no longer running.
    c.startRoutine("many", c.manyThatDoNotWait(300000));
    EXPECT_EQ(c.log, (Log{"all@0"}));
    EXPECT_FALSE(c.routineRunning("many"));
}

TEST(NestedRoutine, AnAwaitedConditionIsTestedAtOnceThenOncePerFrame) {
    Bare w;
    Chain& c = addChain(w.scene);
    c.flag = true;
    c.startRoutine("u", c.awaitsUntil());
    EXPECT_EQ(c.log, (Log{"flag@0", "outer@0"}));
    c.log.clear();
    c.flag = false;
    c.startRoutine("u", c.awaitsUntil());
    w.scene.frame(1.0 / 60);
    w.scene.frame(1.0 / 60);
    EXPECT_TRUE(c.log.empty());
    c.flag = true;
    w.scene.frame(1.0 / 60);
    EXPECT_EQ(c.log, (Log{"flag@3", "outer@3"}));
}

TEST(NestedRoutine, StoppingTheNamedRoutineEndsTheWholeChainAtOnce) {
    Bare w;
    Chain& c = addChain(w.scene);
    c.startRoutine("chain", c.awaitsForever());
    for (int i = 0; i < 3; ++i) w.scene.frame(1.0 / 60);
    // The start makes two, the outer and nested(1). On frame 1 nested(1) ends and middle and
    // forever take its place, which gives three from then on.
    ASSERT_EQ(Alive::count, 3) << "the outer, the middle and the innermost are alive";
    c.stopRoutine("chain");
    EXPECT_EQ(Alive::count, 0);
    EXPECT_FALSE(c.routineRunning("chain"));
    size_t logged = c.log.size();
    w.scene.frame(1.0 / 60);
    EXPECT_EQ(c.log.size(), logged);
}

TEST(NestedRoutine, DestroyingTheObjectEndsTheWholeChainAtOnce) {
    Bare w;
    Chain& c = addChain(w.scene);
    c.startRoutine("chain", c.awaitsForever());
    // Adds two more coroutines, outer and waitFor. Ten seconds are 600 frames, so both are still
    // waiting after the three stepped below.
    c.startRoutine("other", c.outer(10));
    for (int i = 0; i < 3; ++i) w.scene.frame(1.0 / 60);
    ASSERT_EQ(Alive::count, 5);
    w.scene.destroy(c.object());
    // Checked before another frame runs: the coroutines go in the destroy call itself, not in a
    // later clean-up.
    EXPECT_EQ(Alive::count, 0);
    w.scene.frame(1.0 / 60);
    EXPECT_EQ(w.scene.objectCount(), 0u);
}

TEST(NestedRoutine, StoppedFromInsideItsInnerEndsAtTheChainsNextWait) {
    Bare w;
    Chain& c = addChain(w.scene);
    c.startRoutine("chain", c.stopsItsOwnChain());
    w.scene.frame(1.0 / 60);
    EXPECT_EQ(c.log, (Log{"stopped@1", "outer goes on until its next wait"}));
    // Both coroutines are already freed on frame 1, as soon as the outer one reaches its wait; the
    // next frame finds nothing to resume.
    EXPECT_EQ(Alive::count, 0);
    w.scene.frame(1.0 / 60);
    EXPECT_EQ(c.log.size(), 2u);
}

TEST(Routine, StartedFromInsideAnotherRunsAtOnceAndNotTwiceInThatFrame) {
    Bare w;
    Chain& c = addChain(w.scene);
    c.startRoutine("starter", c.starter());
    w.scene.frame(1.0 / 60);
    w.scene.frame(1.0 / 60);
    // On frame 1 the starter has its turn before the routine it started, and each logs once. The
    // starter then ends, while the other ticks on.
    EXPECT_EQ(c.log, (Log{"starter:before@0", "tick@0", "starter:after@0", "starter:next@1", "tick@1", "tick@2"}));
    EXPECT_TRUE(c.routineRunning("started"));
    EXPECT_FALSE(c.routineRunning("starter"));
    c.stopRoutine("started");
    EXPECT_EQ(Alive::count, 0);
}

TEST(Routine, RunsOfOneNameLiveSideBySideAndStopTogether) {
    Bare w;
    Chain& c = addChain(w.scene);
    c.startRoutine("walk", c.tagged("a", 100));
    // The second start does not replace the first. This run logs on frames 0 and 1 and ends on
    // frame 2, while the other has many frames to go.
    c.startRoutine("walk", c.tagged("b", 2));
    w.scene.frame(1.0 / 60);
    EXPECT_EQ(c.log, (Log{"a@0", "b@0", "a@1", "b@1"}));
    w.scene.frame(1.0 / 60);
    EXPECT_TRUE(c.routineRunning("walk")) << "one run ending leaves the other";
    c.stopRoutine("walk");
    EXPECT_FALSE(c.routineRunning("walk"));
    c.log.clear();
    w.scene.frame(1.0 / 60);
    EXPECT_TRUE(c.log.empty());
}

// ---- the library of waits ----

// Frame times and rates that are exact in binary, so the arrival frame is exact too.
TEST(StepTowards, StepsAtOnceThenEveryFrameAndLandsExactly) {
    // stepFrames counts the steps, including the one at the start: 1 / (2/64) is 32, 1 / (3/64) is
    // 21.3 and so 22, and 0.5 / (0.5/64) is 64.
    struct Case { float from, to, rate; double dt; int stepFrames; };
    for (Case k : {Case{0, 1, 2, 1.0 / 64, 32},     // divides evenly
                   Case{0, 1, 3, 1.0 / 64, 22},     // 21 whole steps and a short last one
                   Case{1, 0.5f, 0.5f, 1.0 / 64, 64},  // downwards
                   Case{0, 1, 1, 5.0, 1}}) {         // one long frame
        Bare w;
        Chain& c = addChain(w.scene);
        // The first step is taken inside the start and uses the length of the current frame, so a
        // frame of that length has to come first.
        w.scene.frame(k.dt);
        c.value = k.from;
        c.startRoutine("m", c.move(k.to, k.rate));
        EXPECT_EQ(c.value, moveTowards(k.from, k.to, k.rate * float(k.dt))) << "the first step is at once";
        float last = c.value;
        for (int i = 0; i < 200 && c.log.empty(); ++i) {
            w.scene.frame(k.dt);
            EXPECT_LE(std::fabs(k.to - c.value), std::fabs(k.to - last)) << "never moves away";
            // The small factor allows for rounding in the difference of two floats.
            EXPECT_LE(std::fabs(c.value - last), k.rate * float(k.dt) * 1.0001f) << "at most rate x frame time";
            last = c.value;
        }
        EXPECT_EQ(c.value, k.to) << k.rate;
        // The step that arrives is on frame 1 + stepFrames - 1; the awaiting routine goes on the frame after.
        EXPECT_EQ(c.log, (Log{"arrived@" + std::to_string(1 + k.stepFrames)})) << k.rate;
    }
}

TEST(StepTowards, AlreadyThereGoesOnAtOnce) {
    Bare w;
    Chain& c = addChain(w.scene);
    w.scene.frame(1.0 / 60);
    c.value = 0.5f;
    c.startRoutine("m", c.move(0.5f, 1));
    EXPECT_EQ(c.log, (Log{"arrived@1"}));
}

TEST(StepTowards, ALongFrameInTheMiddleLandsExactly) {
    Bare w;
    Chain& c = addChain(w.scene);
    w.scene.frame(1.0 / 64);
    c.startRoutine("m", c.move(1, 1));
    w.scene.frame(1.0 / 64);
    EXPECT_EQ(c.value, 2.0f / 64);
    // A full step would be 7.3, far beyond the remaining 62/64, so the step is cut to end on 1.
    // The routine sees its arrival one frame later, on frame 4.
    w.scene.frame(7.3);
    EXPECT_EQ(c.value, 1.0f) << "not past it";
    EXPECT_TRUE(c.log.empty());
    w.scene.frame(1.0 / 64);
    EXPECT_EQ(c.log, (Log{"arrived@4"}));
}

TEST(FadeOpacity, FadesOnlyTheOpacityOfASprite) {
    Bare w;
    Object& o = w.scene.create("s");
    Sprite& sprite = o.addSprite();
    sprite.color = {0.2f, 0.4f, 0.6f, 0};
    Chain& c = static_cast<Chain&>(o.addBehaviour(std::make_unique<Chain>()));
    w.scene.frame(0.25);
    // The fade is a free function, not a member of the behaviour that runs it. At rate 1 and 0.25
    // s a frame, the opacity is 0.25 at the start and 1 three frames later.
    c.startRoutine("fade", fadeOpacity(sprite, 1, 1));
    EXPECT_EQ(sprite.color.a, 0.25f);
    for (int i = 0; i < 3; ++i) w.scene.frame(0.25);
    EXPECT_EQ(sprite.color.a, 1.0f);
    EXPECT_TRUE(c.routineRunning("fade")) << "arrival is seen on the next frame";
    w.scene.frame(0.25);
    EXPECT_FALSE(c.routineRunning("fade"));
    EXPECT_EQ(sprite.color.r, 0.2f);
    EXPECT_EQ(sprite.color.g, 0.4f);
    EXPECT_EQ(sprite.color.b, 0.6f);
}

// A step that is not clamped: the value may pass its bound by less than one step, and the routine
// goes on on the frame that finds it past.
TEST(StepWhile, StepsWithTheFrameTimeUntilTheConditionFailsAndMayOvershoot) {
    Bare w;
    Chain& c = addChain(w.scene);
    w.scene.frame(0.4);
    // The lambda captures nothing and gets the chain as a parameter. The lambda object is gone at
    // the end of this statement, so captures would dangle at the first resume, while parameters
    // live in the coroutine's frame.
    c.startRoutine("creep", [](Chain& chain) -> Routine {
        co_await stepWhile([&chain] { return chain.value < 1; }, [&chain](float dt) { chain.value += dt; });
        chain.log.push_back("past" + chain.at());
    }(c));
    EXPECT_FLOAT_EQ(c.value, 0.4f) << "the first step is inside the start";
    w.scene.frame(0.4);
    // The value goes 0.4, 0.8, 1.2: at 0.8 the condition still holds, so another whole step is
    // taken past 1.
    w.scene.frame(0.4);
    EXPECT_FLOAT_EQ(c.value, 1.2f) << "no clamping at the bound";
    EXPECT_TRUE(c.log.empty());
    w.scene.frame(0.4);
    EXPECT_EQ(c.log, (Log{"past@4"}));
    EXPECT_FLOAT_EQ(c.value, 1.2f);
}

TEST(StepWhile, AConditionThatAlreadyFailsTakesNoStepAndNoFrame) {
    Bare w;
    Chain& c = addChain(w.scene);
    w.scene.frame(0.25);
    int steps = 0;
    c.startRoutine("none", [](Chain& chain, int& taken) -> Routine {
        co_await stepWhile([] { return false; }, [&taken](float) { ++taken; });
        chain.log.push_back("on" + chain.at());
    }(c, steps));
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(c.log, (Log{"on@1"}));
}

// A sprite of that tint on an object with a behaviour to run the fade, a frame of 0.3 s begun.
struct Tinted {
    // The references below are initialised from this member in order of declaration, so it must
    // stay first.
    Bare w;
    Object& o = w.scene.create("overlay");
    Sprite& sprite = o.addSprite();
    Chain& c = static_cast<Chain&>(o.addBehaviour(std::make_unique<Chain>()));
    explicit Tinted(Color tint) {
        sprite.color = tint;
        w.scene.frame(0.3);
    }
};

TEST(FadeTint, TakesTheColourAtTheFirstStepAndLandsOnTheOpacity) {
    Tinted t({0.2f, 0.4f, 0.6f, 0});
    t.c.startRoutine("fade", fadeTint(t.sprite, {0, 0, 0, 1}, 1));
    EXPECT_EQ(t.sprite.color, (Color{0, 0, 0, 0.3f}));
    // Steps of 0.3 do not divide 1: the opacity goes 0.3, 0.6, 0.9 and then 1, the last step cut
    // short.
    for (int i = 0; i < 3; ++i) t.w.scene.frame(0.3);
    EXPECT_EQ(t.sprite.color, (Color{0, 0, 0, 1})) << "on the opacity exactly, never past it";
    t.w.scene.frame(0.3);
    EXPECT_FALSE(t.c.routineRunning("fade"));
}

TEST(FadeTint, AtItsOpacityAlreadyLeavesTheColourAsItWas) {
    Tinted t({0.2f, 0.4f, 0.6f, 1});
    // The opacity already equals the target's, so no step is taken, and it is the first step that
    // would bring in the new colour.
    t.c.startRoutine("fade", fadeTint(t.sprite, {0, 0, 0, 1}, 1));
    EXPECT_FALSE(t.c.routineRunning("fade"));
    EXPECT_EQ(t.sprite.color, (Color{0.2f, 0.4f, 0.6f, 1}));
}

TEST(FadeOpacity, OfAnotherObjectEndsWhenThatObjectGoes) {
    Bare w;
    Object& shade = w.scene.create("shade");
    shade.addSprite().color = {0, 0, 0, 1};
    Chain& c = addChain(w.scene);
    w.scene.frame(0.25);
    // The fade runs on one object and changes another, so it is given a handle rather than a
    // sprite reference. Once the shade is destroyed, the next frame ends the routine instead of
    // writing to it.
    c.startRoutine("fade", fadeOpacity(ObjectRef(&shade), 0, 1));
    EXPECT_EQ(shade.sprite()->color.a, 0.75f);
    w.scene.frame(0.25);
    w.scene.destroy(shade);
    w.scene.frame(0.25);
    EXPECT_FALSE(c.routineRunning("fade"));
    EXPECT_EQ(w.scene.objectCount(), 1u);
}

}  // namespace
}  // namespace wl
