// Stars: lighting up, shooting when tapped, the morning fade, parking in winter.
#include <gtest/gtest.h>

#include "platform/particles.h"
#include "platform/physics.h"
#include "time/HourControl.h"
#include "time/SeasonControl.h"
#include "time/StarControl.h"
#include "support/world.h"

namespace wl::test {
namespace {

// Runs to nightfall: the stars are made on frame 2401.
std::vector<Object*> night(World& w) {
    w.frames(2401);
    return w.named("star(Clone)");
}

void tap(World& w, Object* star) {
    Vec2 v = w.worldToViewport(star->position().xy());
    w.down(v);
    w.frame();
    w.up(v);
    w.frame();
}

TEST(Stars, EachLightsUpBetweenOneAndAHalfAndThreeSeconds) {
    World w;
    auto stars = night(w);
    ASSERT_EQ(stars.size(), 50u);
    std::vector<int> litAt(50, -1);
    for (int f = 1; f <= 200; ++f) {
        w.frame();
        for (size_t i = 0; i < stars.size(); ++i)
            if (litAt[i] < 0 && stars[i]->sprite()->shown) litAt[i] = f;
    }
    for (size_t i = 0; i < stars.size(); ++i) {
        EXPECT_GE(litAt[i], 90) << i;   // 1.5 s
        EXPECT_LE(litAt[i], 181) << i;  // 3 s, plus the frame the star starts on
        EXPECT_TRUE(stars[i]->collider()->enabled());
    }
}

TEST(Stars, ATappedStarShootsDownLeftWithItsTrailAndGoesBelowMinus27) {
    World w;
    auto stars = night(w);
    w.frames(200);
    // The star nearest the middle of the view of those the cloud does not hide.
    auto reachable = [&](Object* s) {
        Collider* c = w.scene().physics().queryPoint(s->position().xy());
        return c && w.scene().physics().ownerOf(c) == s;
    };
    Object* star = nullptr;
    for (Object* s : stars)
        if (std::abs(s->position().x) < 15 && reachable(s) &&
            (!star || std::abs(s->position().x) < std::abs(star->position().x)))
            star = s;
    ASSERT_NE(star, nullptr);
    ObjectRef ref = star;
    Vec3 before = star->position();
    tap(w, star);
    auto* sc = star->behaviour<StarControl>();
    ASSERT_TRUE(sc->shooting());
    ObjectRef trail = sc->trail();
    ASSERT_TRUE(trail.alive());
    EXPECT_EQ(trail->parent(), w.find("/sky"));
    EXPECT_EQ(w.soundsPlayed("star"), 1);
    w.frames(30);
    Vec3 after = star->position();
    EXPECT_LT(after.x, before.x);
    EXPECT_LT(after.y, before.y);
    EXPECT_NEAR((before.x - after.x) / (before.y - after.y), 5.0f / 3.5f, 1e-2);
    EXPECT_EQ(trail->position(), star->position());
    // A second tap does nothing.
    tap(w, star);
    EXPECT_EQ(w.soundsPlayed("star"), 1);
    // It flies until its x passes -27, then goes with its trail.
    for (int i = 0; i < 60 * 20 && ref.alive(); ++i) {
        if (ref->position().x < -27) ADD_FAILURE() << "still alive past -27";
        w.frame();
    }
    EXPECT_FALSE(ref.alive());
    EXPECT_FALSE(trail.alive());
}

// At 30 frames a second the trail makes particles in the frame it is made: none may be born
// away from the star (the template's own place is the world's origin).
TEST(Stars, ATappedStarsTrailIsBornAtTheStar) {
    World w;
    constexpr double kSlow = 1.0 / 30;
    w.frames(2401);
    w.frames(100, kSlow);
    Object* star = nullptr;
    for (Object* s : w.named("star(Clone)"))
        if (std::abs(s->position().x) > 3 && std::abs(s->position().x) < 12 && s->sprite()->shown) star = s;
    ASSERT_NE(star, nullptr);
    w.down(w.worldToViewport(star->position().xy()));
    w.frame(kSlow);
    ObjectRef trail = star->behaviour<StarControl>()->trail();
    ASSERT_TRUE(trail.alive());
    EXPECT_EQ(trail->position(), star->position()) << "made at the star";
    for (int f = 0; f < 4; ++f) {
        const ParticleEmitter& pe = *trail->particles();
        for (const Particle& p : pe.particles())
            EXPECT_LT(distance(pe.worldPosition(p), star->position().xy()), 1.5f) << "a stray sparkle, frame " << f;
        w.frame(kSlow);
    }
}

// Stars hang in the sky: behind the cloud and the moon (drawn far first, larger z is farther).
TEST(Stars, StandBehindTheCloudAndTheMoonAndInFrontOfTheSky) {
    World w;
    auto stars = night(w);
    ASSERT_FALSE(stars.empty());
    float cloud = w.find("/cloud")->position().z, moon = w.find("/Main Camera/moon")->position().z;
    float sky = w.find("/sky")->position().z;
    for (Object* s : stars) {
        EXPECT_GT(s->position().z, cloud);
        EXPECT_GT(s->position().z, moon);
        EXPECT_LT(s->position().z, sky);
    }
}

TEST(Stars, FadeOutInTheMorningAndAreGone) {
    World w;
    auto stars = night(w);
    ObjectRef first = stars[0];
    w.frames(1200 - 1);  // to the last frame of the night
    ASSERT_EQ(w.hour(), Hour::Night);
    ASSERT_TRUE(first.alive());
    w.frame();
    ASSERT_EQ(w.hour(), Hour::Morning);
    w.frames(60);
    ASSERT_TRUE(first.alive());
    EXPECT_NEAR(first->sprite()->color.a, 0.5f, 0.01f);
    EXPECT_FALSE(first->collider()->enabled());
    w.frames(62);
    EXPECT_TRUE(w.named("star(Clone)").empty());
    // The next night brings fifty new ones.
    w.frames(60 * 60);
    EXPECT_EQ(w.named("star(Clone)").size(), 50u);
}

TEST(Stars, AShootingStarKeepsFlyingIntoTheMorning) {
    World w;
    auto stars = night(w);
    w.frames(200);
    // The rightmost visible star has the longest way to go.
    Object* star = nullptr;
    for (Object* s : stars)
        if (s->position().x < 17 && (!star || s->position().x > star->position().x)) star = s;
    ObjectRef ref = star;
    w.frames(1200 - 200 - 2 - 2 - 60);  // tap it a second before the morning
    tap(w, star);
    ASSERT_TRUE(star->behaviour<StarControl>()->shooting());
    w.frames(60 + 130);
    ASSERT_EQ(w.hour(), Hour::Morning);
    EXPECT_TRUE(ref.alive()) << "not faded: it is shooting";
    EXPECT_EQ(ref->sprite()->color.a, 1);
}

TEST(Stars, WinterRemovesShootingStarsAndParksTheRest) {
    World w;
    auto stars = night(w);
    w.frames(200);
    Object* shooter = nullptr;
    for (Object* s : stars)
        if (std::abs(s->position().x) < 15) { shooter = s; break; }
    ObjectRef shot = shooter;
    tap(w, shooter);
    ObjectRef trail = shooter->behaviour<StarControl>()->trail();
    Object* still = stars[0] == shooter ? stars[1] : stars[0];
    Vec3 home = still->localPosition();
    w.season() = Season::Winter;
    w.frame();
    EXPECT_FALSE(shot.alive());
    EXPECT_FALSE(trail.alive());
    EXPECT_EQ(still->localPosition(), (Vec3{0, 100, 0}));
    w.season() = Season::Summer;
    w.frame();
    EXPECT_EQ(still->localPosition(), home);
}

}  // namespace
}  // namespace wl::test
