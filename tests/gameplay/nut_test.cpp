// Nuts through frames: the hop of a tap, removal below the scene and in winter, and the one
// splash of a nut that sinks into the pond.
#include <gtest/gtest.h>

#include <algorithm>

#include "animals/NutControl.h"
#include "platform/particles.h"
#include "platform/resources.h"
#include "support/world.h"
#include "time/SeasonControl.h"

namespace wl::test {
namespace {

// The default scale of 0.9 is the factor the resting checks below put on the collider's radius,
// which is stored without the object's scale.
Object& dropNut(World& w, Vec3 at, float scale = 0.9f) {
    const Template* t = w.scene().resources().findTemplate("nut");
    EXPECT_NE(t, nullptr);
    Object& nut = w.scene().instantiate(*t, at, {0, 0, 0});
    nut.setLocalScale({scale, scale, 1});
    return nut;
}

void tapWorld(World& w, Vec2 p) { w.dragWorld({p}); }

// The view moved to the pond at the woodland's left end.
void lookAtThePond(World& w) {
    w.find("/Main Camera")->setPosition({-7, 0, 0});
    w.frame();
}

// Frames until the nut has splashed, at most a few seconds; the splash made then, if any.
Object* runUntilSplash(World& w, Object& nut, double seconds = 4) {
    ObjectRef ref = &nut;
    for (int i = 0; i < int(seconds * 60); ++i) {
        w.frame();
        auto splashes = w.named("splash(Clone)");
        // Looked for before the nut's own state, so a splash made in the frame the nut goes is
        // still returned.
        if (!splashes.empty()) return splashes.front();
        if (!ref.alive()) return nullptr;
    }
    return nullptr;
}

TEST(Nuts, ATapMakesARestingNutHopAboutOneAndAHalfUnits) {
    World w;
    w.frame();
    Object& nut = dropNut(w, {2, -6, -5});
    w.runFor(2);
    const float resting = nut.position().y;
    // The ground's top is at y = -7, so a nut at rest has its centre one scaled radius above it.
    ASSERT_NEAR(resting, -7 + nut.collider()->radius * 0.9f, 0.02f) << "lies on the ground";
    EXPECT_EQ(nut.layer(), 10);
    tapWorld(w, nut.position().xy());
    EXPECT_EQ(w.soundsPlayed("nuts"), 1);
    float peak = resting;
    // The top of the hop is sampled frame by frame; 90 frames, 1.5 seconds, also leave time for
    // the landing checked last.
    for (int i = 0; i < 90; ++i) {
        w.frame();
        peak = std::max(peak, nut.position().y);
    }
    EXPECT_GT(peak - resting, 1.2f);
    EXPECT_LT(peak - resting, 1.8f);
    EXPECT_NEAR(nut.position().y, resting, 0.05f) << "back down";
}

TEST(Nuts, ATapInTheAirPushesItUpAgain) {
    World w;
    w.frame();
    Object& nut = dropNut(w, {2, -6, -5});
    w.runFor(2);
    tapWorld(w, nut.position().xy());
    w.runFor(0.15);
    const float rising = nut.body()->velocity.y;
    // Still going up, so the second tap meets the nut in the air and not on the ground.
    ASSERT_GT(rising, 0);
    const float before = nut.body()->velocity.y;
    tapWorld(w, nut.position().xy());
    w.frame();  // the push acts in the next physics step
    // 300 x 0.02 / 1.1 is about 5.45. Asking for a gain of 4.5 leaves room for the speed gravity
    // takes away between the two readings.
    EXPECT_GT(nut.body()->velocity.y, before + 4.5f) << "a second push of 300 x 0.02 / 1.1";
    EXPECT_EQ(w.soundsPlayed("nuts"), 2);
}

struct DepthCase {
    float y;
    bool removed;
};
class NutsBelowTheScene : public ::testing::TestWithParam<DepthCase> {};

TEST_P(NutsBelowTheScene, GoInTheFrameTheyReachMinusTen) {
    World w;
    w.frame();
    Object& nut = dropNut(w, {2, 0, -5});
    w.frame();
    nut.body()->simulated = false;  // held where the test puts it
    nut.setPosition({2, GetParam().y, -5});
    ObjectRef ref = &nut;
    w.frame();
    EXPECT_EQ(!ref.alive(), GetParam().removed);
}

// -9.99 and -10 pin the limit from both sides: reaching -10 is enough, passing it is not needed.
INSTANTIATE_TEST_SUITE_P(Cases, NutsBelowTheScene,
                         ::testing::Values(DepthCase{-9.99f, false}, DepthCase{-10, true}, DepthCase{-12, true}));

TEST(Nuts, WinterRemovesEveryNutAlsoOneThatIsHeld) {
    World w;
    w.frame();
    for (float x : {-4.0f, 0.0f, 4.0f}) dropNut(w, {x, -6, -5});
    Object& held = dropNut(w, {8, -3, -5});
    w.runFor(1);
    // As an eater holds it: untagged, no circle, not simulated.
    held.setTag("Untagged");
    held.removeCollider();
    held.body()->simulated = false;
    ObjectRef heldRef = &held;
    ASSERT_EQ(w.scene().countActiveByTag("nut"), 3);
    w.season() = Season::Winter;
    w.frame();
    EXPECT_EQ(w.scene().countActiveByTag("nut"), 0);
    EXPECT_FALSE(heldRef.alive());
    // The search by name also covers a nut that has lost its tag, which the count by tag leaves
    // out.
    EXPECT_TRUE(w.named("nut(Clone)").empty());
}

struct SplashCase {
    float nutScale;
    float shape;      // the emitter's shape scale along x and z
    float startSize;
};
class NutsInThePond : public ::testing::TestWithParam<SplashCase> {};

TEST_P(NutsInThePond, SplashOnceOnTheSurfaceSizedByTheNut) {
    const SplashCase& c = GetParam();
    World w;
    lookAtThePond(w);
    Object* pond = w.named("pond").at(0);
    const float surface = pond->position().y;
    Object& nut = dropNut(w, {-19, -4, -5}, c.nutScale);
    Object* splash = runUntilSplash(w, nut);
    ASSERT_NE(splash, nullptr);
    EXPECT_LT(nut.position().y, surface) << "only once below the surface";
    EXPECT_FLOAT_EQ(splash->position().y, surface);
    EXPECT_NEAR(splash->position().x, nut.position().x, 0.05f);
    EXPECT_FLOAT_EQ(splash->position().z, nut.position().z);
    EXPECT_NEAR(splash->euler().x, 270, 1e-3f) << "turned -90 about x";
    ParticleEmitter& e = *splash->particles();
    EXPECT_FLOAT_EQ(e.shapeScale.x, c.shape);
    EXPECT_FLOAT_EQ(e.shapeScale.y, 0);
    EXPECT_FLOAT_EQ(e.shapeScale.z, c.shape);
    EXPECT_FLOAT_EQ(e.startSize, c.startSize);
    EXPECT_EQ(w.soundsPlayed("waterdrop"), 1);
    ObjectRef splashRef = splash;
    w.runFor(1.05);
    EXPECT_FALSE(splashRef.alive()) << "gone after a second";
    // Tapped out of the water and back in: no second splash.
    for (int i = 0; i < 3; ++i) {
        // Each tap is aimed where the nut is now, and 1.2 seconds let it hop and sink again. The
        // three sounds counted below prove that each tap hit, so a missing splash is not due to a
        // missed nut.
        tapWorld(w, nut.position().xy());
        w.runFor(1.2);
    }
    EXPECT_EQ(w.soundsPlayed("nuts"), 3);
    EXPECT_LT(nut.position().y, surface);
    EXPECT_TRUE(w.named("splash(Clone)").empty());
    // A splash lasts about a second and would be gone again after the 1.2 seconds, so the
    // unchanged sound count is the check that catches one.
    EXPECT_EQ(w.soundsPlayed("waterdrop"), 1);
}

// The emitter's shape is a sixth of the nut's scale: 0.6 gives 0.1, 0.9 gives 0.15 and 1.5 gives
// 0.25. The start size matches it for the first two but is only 0.2 for the largest nut.
INSTANTIATE_TEST_SUITE_P(Cases, NutsInThePond,
                         ::testing::Values(SplashCase{0.6f, 0.1f, 0.1f}, SplashCase{0.9f, 0.15f, 0.15f},
                                           SplashCase{1.5f, 0.25f, 0.2f}));

TEST(Nuts, AboveTheSurfaceInsideThePondsTriggerNoSplash) {
    World w;
    lookAtThePond(w);
    const float surface = w.named("pond").at(0)->position().y;
    // Hanging just above the water, its lower edge inside the trigger.
    Object& nut = dropNut(w, {-19, surface + 0.05f, -5});
    // Without gravity the nut hangs still inside the trigger for the whole second, so touching the
    // trigger is tested apart from sinking below the surface.
    nut.body()->gravityScale = 0;
    w.runFor(1);
    EXPECT_TRUE(w.named("splash(Clone)").empty());
    EXPECT_FALSE(nut.behaviour<NutControl>()->splashed());
    nut.body()->gravityScale = 1;
    // The same nut, let go, does splash: the time spent in the trigger has not used up its one
    // splash.
    EXPECT_NE(runUntilSplash(w, nut), nullptr);
    EXPECT_TRUE(nut.behaviour<NutControl>()->splashed());
}

TEST(Nuts, OnTheGroundOutsideThePondNoSplash) {
    World w;
    w.frame();
    Object& nut = dropNut(w, {-12, -5, -5});
    w.runFor(3);
    EXPECT_NEAR(nut.position().y, -7 + nut.collider()->radius * 0.9f, 0.02f) << "lies on the ground";
    EXPECT_FALSE(nut.behaviour<NutControl>()->splashed());
    EXPECT_EQ(w.soundsPlayed("waterdrop"), 0);
}

}  // namespace
}  // namespace wl::test
