// The pond: fish on taps, the waterfall's finger and sound, the ice that cracks, breaks and refreezes.
#include <gtest/gtest.h>

#include "app/CameraControl.h"
#include "platform/animator.h"
#include "platform/particles.h"
#include "platform/resources.h"
#include "pond/PondControl.h"
#include "support/world.h"
#include "time/SeasonControl.h"

namespace wl::test {
namespace {

constexpr Vec2 kWaterMiddle{-18.6f, -7.9f};
constexpr Vec2 kFallMiddle{-19, -3};

struct Pond : ::testing::Test {
    World w;
    Object* camera = nullptr;
    PondControl* pond = nullptr;
    void SetUp() override {
        camera = w.find("/Main Camera");
        pond = w.find("/Pond")->behaviour<PondControl>();
        ASSERT_NE(pond, nullptr);
        w.frame();
    }
    // The view at the woodland's left end, where the pond is.
    void viewAt(float x) { camera->setPosition({x, 0, camera->position().z}); }
    // The view is 20 units high, so at 1280 x 720 half its width is 10 x 1280 / 720 = 17.78. The
    // camera at -25 + 17.78 = -7.22 puts the view's left edge on the woodland's end at -25.
    void viewPond() { viewAt(-25 + 10 * 1280.0f / 720.0f); }
    Vec2 screenOf(Vec2 world) { return w.scene().camera().worldToScreen(world); }
    // Press and release get a frame each, so a tap costs two frames. The timings in the tests
    // below count on that.
    void tap(Vec2 world) {
        w.scene().input().queuePointer({RawPointer::Down, screenOf(world)});
        w.frame();
        w.scene().input().queuePointer({RawPointer::Up, screenOf(world)});
        w.frame();
    }
    AudioSource& source() { return *w.find("/Pond")->audio(); }
    // The pond has one audio source for both the waterfall and the splashing finger, so playing
    // alone proves nothing: the clip has to match as well.
    bool waterfallSounds() { return w.audio().isPlaying(source()) && source().clip->name == "waterfall"; }
    Object* ice() { return w.find("/Pond/ice"); }
    int cracks() {
        // The holder is looked up anew on each call because breaking ice destroys it together with
        // its cracks; without a holder the count is 0.
        Object* parent = pond->cracksHolder().get();
        return parent ? int(parent->children().size()) : 0;
    }
    void winter() {
        // The pond reacts to the season during a frame, so its state is read only after one has
        // run.
        w.season() = Season::Winter;
        w.frame();
    }
};

TEST_F(Pond, ATapOnTheWaterBringsOneFishWhereTappedWithItsSoundGoneAfterTwoSeconds) {
    viewPond();
    tap(kWaterMiddle);
    auto fish = w.named("fish(Clone)");
    ASSERT_EQ(fish.size(), 1u);
    EXPECT_EQ(w.soundsPlayed("fish"), 1) << "heard as it shows";
    EXPECT_NEAR(fish[0]->position().x, kWaterMiddle.x, 0.02f);
    EXPECT_NEAR(fish[0]->position().y, kWaterMiddle.y, 0.02f);
    Object* body = fish[0]->find("fish_body");
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->sprite()->masked) << "shown only inside the pond's water";
    EXPECT_LT(body->position().z, w.find("/Pond/pondWater")->position().z) << "in front of the water";
    ObjectRef ref = fish[0];
    // 1.9 seconds and then 0.12 more reach just past two, so both the fish's last moments and its
    // end are seen.
    w.runFor(1.9);
    EXPECT_TRUE(ref.alive());
    w.runFor(0.12);
    EXPECT_FALSE(ref.alive());
    EXPECT_TRUE(w.named("fish(Clone)").empty());
}

TEST_F(Pond, OneFishInFiveIsAnOctopus) {
    viewPond();
    const int taps = 300;
    int octopus = 0;
    for (int i = 0; i < taps; ++i) {
        // The tapped x runs through seven places half a unit apart, from -20.1 to -17.1, around
        // the water's middle.
        tap({kWaterMiddle.x + float(i % 7) * 0.5f - 1.5f, kWaterMiddle.y});
        auto fish = w.named("fish(Clone)");
        ASSERT_FALSE(fish.empty());
        // At two frames a tap and two seconds a fish, about sixty are alive at once, so back() is
        // used to get the one this tap brought.
        const SpriteAsset* s = fish.back()->find("fish_body")->sprite()->asset;
        if (s->path == "sprite/octopus") ++octopus;
        else EXPECT_EQ(s->path, "sprite/fish");
    }
    EXPECT_EQ(w.soundsPlayed("fish"), taps) << "the octopus too";
    // 60 expected; the seeded draws stay well inside four standard deviations (6.9).
    EXPECT_GT(octopus, 35);
    EXPECT_LT(octopus, 85);
}

TEST_F(Pond, TheWaterfallSoundsExactlyWhileItsSpotIsInThePlayAreaInSummer) {
    // The spot (-19, 0) seen at viewport x: 0.5 + (-19 - camera x) / view width.
    const float viewWidth = 20 * 1280.0f / 720.0f;
    // The formula above solved for the camera: viewport x 0.1 gives -19 + 0.4 x 35.56 = -4.78.
    // Moving the camera right moves the spot left.
    auto cameraFor = [&](float viewportX) { return -19 - (viewportX - 0.5f) * viewWidth; };
    struct Step { float viewportX; bool sounds; };
    // The view stops at the woodland's left end, where the spot is seen at about 0.17.
    const Step steps[] = {{-0.2f, false}, {0.15f, true}, {0.1f, true}, {0.03f, false}, {0.06f, true},
                          {-0.02f, false}, {0.1f, true}, {-0.2f, false}};
    // The steps close in on the switching point from both sides: silent at 0.03, sounding at 0.06,
    // so the limit lies a little inside the screen and not at its edge.
    for (const Step& s : steps) {
        viewAt(cameraFor(s.viewportX));
        w.frame();
        ASSERT_NEAR(w.worldToViewport(PondControl::kBoundary).x, s.viewportX, 1e-3);
        EXPECT_EQ(waterfallSounds(), s.sounds) << "spot at viewport x " << s.viewportX;
        EXPECT_EQ(w.audio().isPlaying(source()), s.sounds) << "nothing else plays on the source";
    }
    EXPECT_TRUE(source().loop);
    int started = w.soundsPlayed("waterfall");
    // The second, fifth and seventh steps start it. The third keeps the spot in view and must not
    // start the clip again.
    EXPECT_EQ(started, 3) << "started once each time the spot comes into view";

    // Winter silences the frozen waterfall at once, and the spot coming into view brings no sound.
    viewAt(cameraFor(0.1f));
    w.frame();
    ASSERT_TRUE(waterfallSounds());
    winter();
    EXPECT_FALSE(w.audio().isPlaying(source()));
    viewAt(cameraFor(-0.2f));
    w.frame();
    viewAt(cameraFor(0.1f));
    w.frames(3);
    EXPECT_FALSE(w.audio().isPlaying(source()));
    // Summer while the spot is in view brings the sound back.
    w.season() = Season::Summer;
    w.frame();
    EXPECT_TRUE(waterfallSounds());
    viewAt(cameraFor(-0.5f));
    w.frame();
    EXPECT_FALSE(w.audio().isPlaying(source()));
    viewAt(cameraFor(0.1f));
    w.frame();
    EXPECT_TRUE(waterfallSounds());
    // Three more starts: into view before winter, the return of summer, and into view after the
    // last move away. The moves during winter add none.
    EXPECT_EQ(w.soundsPlayed("waterfall"), started + 3);
}

TEST_F(Pond, AfterAWinterInViewTheWaterfallSoundsAgainOnceSummerComes) {
    viewPond();
    w.frame();
    ASSERT_TRUE(waterfallSounds());
    // Both changes through the season button, the pond in view all the while.
    auto switchSeason = [&] {
        w.dragWorld({w.find("/Main Camera/seasonButton")->position().xy()});
        // The wait ends when the pointer is free again, so that the next press can reach the
        // button; 600 frames, ten seconds, bound it.
        for (int i = 0; i < 600 && w.scene().pointerBlocked(); ++i) w.frame();
    };
    switchSeason();
    ASSERT_EQ(w.season(), Season::Winter);
    EXPECT_FALSE(w.audio().isPlaying(source())) << "the frozen waterfall is silent";
    w.runFor(10);
    EXPECT_FALSE(w.audio().isPlaying(source()));
    switchSeason();
    ASSERT_EQ(w.season(), Season::Summer);
    EXPECT_TRUE(waterfallSounds()) << "by the time the screen has cleared";
    w.runFor(10);
    EXPECT_TRUE(waterfallSounds());
}

TEST_F(Pond, TheFingerFollowsThePointerAndTheWaterSplashesOffIt) {
    viewPond();
    w.frames(120);  // the waterfall runs full length
    ParticleEmitter& drops = *w.find("/Pond/water")->particles();
    // Drops going up near a point, summed over the next 20 frames.
    auto risingNear = [&](Vec2 at) {
        int n = 0;
        for (int f = 0; f < 20; ++f) {
            w.frame();
            // A drop is counted again in each frame it is still rising, so the sum is of drops
            // times frames, and 20 means one a frame on average.
            for (const Particle& p : drops.particles())
                if (p.velocity.y > 0 && (p.position - at).length() < 1.5f) ++n;
        }
        return n;
    };
    int rising = 0;
    for (const Particle& p : drops.particles()) rising += p.velocity.y > 0 ? 1 : 0;
    EXPECT_EQ(rising, 0) << "nothing in the way: every drop falls";

    Object* finger = w.find("/Pond/finger");
    EXPECT_EQ(finger->layer(), 10);
    w.scene().input().queuePointer({RawPointer::Down, screenOf(kFallMiddle)});
    w.frame();
    EXPECT_EQ(source().clip->name, "splash");
    w.frame();  // the press is handled after this frame's updates: the finger follows from the next
    EXPECT_TRUE(w.audio().isPlaying(source()));
    EXPECT_NEAR(finger->position().x, kFallMiddle.x, 1e-3);
    EXPECT_NEAR(finger->position().y, kFallMiddle.y, 1e-3);
    EXPECT_GT(risingNear(kFallMiddle), 20) << "drops bounce up off the finger";

    // Moved lower down the fall: it follows, and the drops now splash off it there.
    Vec2 lower{-18.8f, -4.5f};
    w.scene().input().queuePointer({RawPointer::Move, screenOf(lower)});
    w.frame();
    EXPECT_NEAR(finger->position().x, lower.x, 1e-3);
    EXPECT_NEAR(finger->position().y, lower.y, 1e-3);
    EXPECT_GT(risingNear(lower), 20);

    w.scene().input().queuePointer({RawPointer::Up, screenOf(lower)});
    w.frame();
    EXPECT_EQ(finger->position(), (Vec3{0, -20, 0})) << "parked far below the scene";
    EXPECT_EQ(source().clip->name, "waterfall");
    EXPECT_TRUE(w.audio().isPlaying(source()));
    // One more frame shows that the release ended the following and did not just move the finger
    // away once.
    w.frame();
    EXPECT_EQ(finger->position(), (Vec3{0, -20, 0})) << "no longer following";
}

TEST_F(Pond, NineTapsOnTheIceLeaveNineCracksTheTenthBreaksItAndItFreezesAgainFiveSecondsLater) {
    viewPond();
    winter();
    ASSERT_TRUE(pond->isFrozen());
    ASSERT_TRUE(ice()->activeSelf());
    EXPECT_FALSE(w.find("/Pond/pondMask")->activeSelf());
    EXPECT_FALSE(w.find("/Pond/water")->activeSelf());
    EXPECT_FLOAT_EQ(ice()->sprite()->color.a, 0.5f);
    for (int i = 0; i < 9; ++i) tap({kWaterMiddle.x - 3 + i * 0.7f, kWaterMiddle.y});
    EXPECT_EQ(cracks(), 9);
    EXPECT_EQ(w.named("crack(Clone)").size(), 9u);
    EXPECT_TRUE(w.named("fish(Clone)").empty());
    EXPECT_EQ(w.soundsPlayed("fish"), 0);
    EXPECT_EQ(w.soundsPlayed("icecrack"), 9);
    Object* first = pond->cracksHolder()->children().front();
    EXPECT_NEAR(first->position().x, kWaterMiddle.x - 3, 0.02f) << "a crack where the ice was tapped";
    EXPECT_LT(first->find("crack_body")->position().z, ice()->position().z) << "in front of the ice";
    // Taken now because the break does away with this holder, and the test has to ask afterwards
    // whether the old one is destroyed.
    ObjectRef oldCracks = pond->cracksHolder();

    tap(kWaterMiddle);
    EXPECT_EQ(w.soundsPlayed("icecrack"), 10);
    EXPECT_EQ(ice()->sprite()->color, (Color{1, 1, 1, 1})) << "the flash of the breaking ice";
    EXPECT_EQ(ice()->animator()->state(), "break");
    EXPECT_EQ(w.soundsPlayed("icebreak"), 0);
    // The flash lasts 0.1 seconds from the tap, and only at its end does the ice go, along with
    // the cracks and the tap count.
    w.runFor(0.1);
    EXPECT_EQ(w.soundsPlayed("icebreak"), 1);
    EXPECT_FALSE(pond->isFrozen());
    EXPECT_FALSE(ice()->activeSelf());
    EXPECT_TRUE(w.find("/Pond/pondMask")->activeSelf());
    EXPECT_FALSE(oldCracks.alive());
    EXPECT_TRUE(w.named("crack(Clone)").empty());
    EXPECT_EQ(pond->tapsOnIce(), 0);

    // Open water for five seconds, even in winter: a tap brings a fish.
    tap(kWaterMiddle);
    EXPECT_EQ(w.named("fish(Clone)").size(), 1u);
    EXPECT_FALSE(w.find("/Pond/water")->activeSelf()) << "the waterfall stays frozen";
    // The tap's two frames and 4.8 seconds stay just short of five since the break; the next 0.2
    // go past it.
    w.runFor(4.8);
    EXPECT_FALSE(pond->isFrozen());
    w.runFor(0.2);
    EXPECT_TRUE(pond->isFrozen());
    EXPECT_TRUE(ice()->activeSelf());
    EXPECT_EQ(cracks(), 0);
    EXPECT_LT(ice()->sprite()->color.a, 0.1f) << "the new ice fades in";
    // The fade takes about a second and ends at the same 0.5 the first ice had.
    w.runFor(1.05);
    EXPECT_FLOAT_EQ(ice()->sprite()->color.a, 0.5f);
    EXPECT_EQ(ice()->animator()->state(), "idle");
    tap(kWaterMiddle);
    EXPECT_EQ(cracks(), 1);
    EXPECT_EQ(pond->tapsOnIce(), 1);
}

TEST_F(Pond, TapsWhileTheIceBreaksCountOnWithoutASecondBreak) {
    viewPond();
    winter();
    for (int i = 0; i < 10; ++i) tap({kWaterMiddle.x - 3 + i * 0.6f, kWaterMiddle.y});
    // Two frames per tap: the 0.1 s flash still holds for two more taps' first frames.
    tap(kWaterMiddle);
    EXPECT_EQ(pond->tapsOnIce(), 11);
    w.runFor(0.2);
    EXPECT_EQ(w.soundsPlayed("icebreak"), 1);
    EXPECT_EQ(pond->tapsOnIce(), 0);
    // Longer than five seconds of open water and a second of fading, so a second break left over
    // from the eleventh tap would have shown by now.
    w.runFor(6.5);
    EXPECT_EQ(w.soundsPlayed("icebreak"), 1);
    EXPECT_TRUE(pond->isFrozen());
}

TEST_F(Pond, SummerEndsEveryWinterStateInOpenWaterAndANewWinterStartsClean) {
    struct Case { const char* name; double secondsAfterBreak; };
    // The seconds run from the tenth tap: -1 stands for no break at all, 2 falls in the five open
    // seconds and 5.5 in the fading-in that follows them.
    const Case cases[] = {{"frozen, a few cracks", -1}, {"broken", 2}, {"refreezing", 5.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewPond();
        winter();
        int taps = c.secondsAfterBreak < 0 ? 3 : 10;
        for (int i = 0; i < taps; ++i) tap({kWaterMiddle.x - 3 + i * 0.6f, kWaterMiddle.y});
        if (c.secondsAfterBreak >= 0) w.runFor(c.secondsAfterBreak);
        w.season() = Season::Summer;
        w.frame();
        EXPECT_FALSE(pond->isFrozen());
        EXPECT_FALSE(ice()->activeSelf());
        EXPECT_TRUE(w.find("/Pond/water")->activeSelf());
        EXPECT_TRUE(w.find("/Pond/pondMask")->activeSelf());
        // This matters most for the refreezing case, which stops in mid fade: the ice must not
        // keep a half-faded alpha for the next winter.
        EXPECT_FLOAT_EQ(ice()->sprite()->color.a, 0.5f);
        // Seven seconds outlast the whole cycle of flash, open water and fade, so a refreeze still
        // running would show.
        w.runFor(7);
        EXPECT_FALSE(pond->isFrozen()) << "a stopped break does not freeze the summer pond";
        winter();
        EXPECT_EQ(cracks(), 0);
        EXPECT_EQ(pond->tapsOnIce(), 0);
        EXPECT_TRUE(w.named("crack(Clone)").empty());
        // The three cases share the fixture's one world, so each ends in summer to give the next
        // an unfrozen pond.
        w.season() = Season::Summer;
        w.frame();
    }
}

}  // namespace
}  // namespace wl::test
