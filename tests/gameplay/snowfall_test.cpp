// Snowfall and snow piles: one pile where the snow first lands on the ground, the ice or a
// snowball; a tapped pile becomes a snowball of its size; summer melts the piles.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/content/load.h"
#include "platform/prefab.h"
#include "platform/registry.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/resources.h"
#include "snow/SnowfallControl.h"
#include "snow/SnowpileControl.h"
#include "support/world.h"
#include "time/SeasonControl.h"

namespace wl::test {
namespace {

struct Winter {
    World w;
    Winter() {
        w.frame();
        w.season() = Season::Winter;
    }
    Scene& scene() { return w.scene(); }
    const Template& templ(const char* name) {
        const Template* t = scene().resources().findTemplate(name);
        EXPECT_NE(t, nullptr) << name;
        return *t;
    }
    // What a winter tap on a leaf cluster of that scale makes.
    Object& snowfall(Vec3 at, float scale) {
        Object& o = scene().instantiate(templ("snowfall"), at, {0, 0, 0});
        o.setLocalScale({scale, scale, 1});
        return o;
    }
    std::vector<Object*> piles() { return w.named("snowpile"); }
    std::vector<Object*> balls() { return w.named("snowball(Clone)"); }
    // Runs until a pile shows up or the time is out; the frames it took.
    int untilAPile(double seconds) {
        int n = 0;
        while (piles().empty() && n < seconds * 60) {
            w.frame();
            ++n;
        }
        return n;
    }
    // A box collider standing in for something snow may fall on.
    Object& box(const char* name, Vec3 at, Vec2 size, int layer = 0) {
        Object& o = scene().create(name);
        o.setPosition(at);
        o.setLayer(layer);
        Collider& c = o.addCollider();
        c.size = size;
        return o;
    }
};

float opacity(Object* pile) { return pile->find("snowpile_body")->sprite()->color.a; }

TEST(Snowfall, MakesOnePileOnTheGroundAtItsScaleThatFadesInOverASecond) {
    Winter f;
    ObjectRef fall = &f.snowfall({3, 4, -5}, 1.4f);
    f.untilAPile(5);
    auto piles = f.piles();
    ASSERT_EQ(piles.size(), 1u);
    Object* pile = piles[0];
    EXPECT_EQ(pile->position().y, SnowfallControl::kPileHeight);
    EXPECT_NEAR(pile->position().x, 3, 2.5f);
    EXPECT_EQ(pile->position().z, -5);
    EXPECT_EQ(pile->localScale(), (Vec3{1.4f, 1.4f, 1}));
    EXPECT_NE(pile->behaviour<SnowpileControl>(), nullptr);
    EXPECT_EQ(opacity(pile), 0.0f) << "made invisible, in the frame the snow landed";
    f.w.runFor(0.5);
    EXPECT_NEAR(opacity(pile), 30.0f / 60, 1e-3f);
    EXPECT_EQ(pile->find("snowpile_body")->sprite()->color.r, 1);
    f.w.runFor(0.5);
    EXPECT_NEAR(opacity(pile), 1.0f, 1e-5f) << "in one second";
    f.w.frame();
    EXPECT_EQ(opacity(pile), 1.0f);
    // More snow keeps landing but makes no more piles; the snowfall lasts 5 seconds in all.
    f.w.runFor(1);
    EXPECT_EQ(f.piles().size(), 1u);
    f.w.runFor(3);
    EXPECT_FALSE(fall.alive());
    EXPECT_EQ(f.piles().size(), 1u);
}

TEST(Snowfall, OnePilePerSnowfall) {
    Winter f;
    f.snowfall({-6, 3, -5}, 1);
    f.snowfall({8, 5, -5}, 0.6f);
    f.w.runFor(5);
    auto piles = f.piles();
    ASSERT_EQ(piles.size(), 2u);
    for (Object* p : piles) EXPECT_EQ(p->position().y, SnowfallControl::kPileHeight);
    EXPECT_NEAR(piles[0]->position().x, -6, 2.5f);
    EXPECT_NEAR(piles[1]->position().x, 8, 2.5f);
}

TEST(Snowfall, SnowOnOtherThingsMakesNoPileAndBranchesLetItThrough) {
    Winter f;
    // Something that is not ground catches all of one snowfall ...
    f.box("koala", {-6, 0, -5}, {8, 0.5f});
    ObjectRef caught = &f.snowfall({-6, 3, -5}, 1);
    // ... and a branch does not catch the other's.
    f.box("branch(Clone)", {6, 0, -5}, {8, 0.5f}, 11);
    f.snowfall({6, 3, -5}, 1);
    f.w.runFor(5.1);
    auto piles = f.piles();
    ASSERT_EQ(piles.size(), 1u);
    EXPECT_GT(piles[0]->position().x, 2);
    EXPECT_FALSE(caught.alive());
}

// The top of a box collider's object in the world.
float topOf(Object& o) {
    const Collider& c = *o.collider();
    return o.transformPoint(c.offset + Vec2{0, 0.5f * c.size.y}).y;
}

// Piles lie on the snow: the height they are made at is the top of the ground and of the frozen
// pond, where a ball rests, so the ball a tapped pile makes stands on the ground as it is made.
TEST(Snowpile, PilesLieOnTheGroundAndOnTheIceAndTheirBallsRestWhereMade) {
    Winter f;
    for (Object* ground : f.w.named("ground")) EXPECT_EQ(topOf(*ground), SnowfallControl::kPileHeight);
    f.w.runFor(0.5);  // frozen
    EXPECT_EQ(topOf(*f.w.find("/Pond/ice")), SnowfallControl::kPileHeight);
    Object& pile = f.scene().instantiate(f.templ("snowpile"), {4, SnowfallControl::kPileHeight, -5}, {0, 0, 0});
    pile.setLocalScale({0.8f, 0.8f, 0.8f});
    f.w.frame();
    pile.behaviour<SnowpileControl>()->Click();
    ASSERT_EQ(f.balls().size(), 1u);
    Object& ball = *f.balls()[0];
    const float madeAt = ball.position().y;
    f.w.runFor(1);
    EXPECT_NEAR(ball.position().y, madeAt, 0.01f) << "neither dropped nor pushed up out of the ground";
}

// A pile on the frozen pond goes when the ice breaks under it: it melts away into the water
// instead of hanging over it.
TEST(Snowpile, APileOnTheIceMeltsAwayWhenTheIceBreaks) {
    Winter f;
    Object& camera = *f.w.find("/Main Camera");
    camera.setPosition({-25, 0, camera.position().z});
    f.w.runFor(0.5);  // frozen
    f.snowfall({-18, 0, -5}, 0.6f);
    f.untilAPile(5);
    ASSERT_EQ(f.piles().size(), 1u);
    ObjectRef pile = f.piles()[0];
    ASSERT_EQ(pile->position().y, SnowfallControl::kPileHeight);
    f.w.runFor(1);
    ASSERT_TRUE(pile.alive()) << "it lies on the ice";
    // Ten taps on the ice, clear of the pile, break it.
    Camera& cam = f.scene().camera();
    for (int i = 0; i < 10; ++i) {
        Vec2 at = cam.worldToScreen({-22 + 0.3f * float(i), -7.8f});
        f.scene().input().queuePointer({RawPointer::Down, at});
        f.w.frame();
        f.scene().input().queuePointer({RawPointer::Up, at});
        f.w.frame();
    }
    f.w.runFor(0.2);
    ASSERT_FALSE(f.w.find("/Pond/ice")->activeSelf()) << "broken";
    ASSERT_TRUE(pile.alive());
    EXPECT_FALSE(pile->collider()->enabled()) << "no longer rolled into a ball";
    f.w.runFor(2.1);
    EXPECT_FALSE(pile.alive()) << "melted away";
}

TEST(Snowfall, OnTheIceThePileSitsAtGroundHeight) {
    Winter f;
    f.box("ice", {0, -2, -5}, {10, 1});
    f.snowfall({0, 3, -5}, 1);
    f.untilAPile(5);
    ASSERT_EQ(f.piles().size(), 1u);
    EXPECT_EQ(f.piles()[0]->position().y, SnowfallControl::kPileHeight) << "whatever the height of the hit";
}

// Snow that lands on a ball makes its pile where the snow met the ball, and the ball takes it in
// at once, asleep on the ground or rolling after a finger: no pile is left to hang in the air
// where the ball was.
TEST(Snowfall, SnowOnABallMakesAPileOnItThatTheBallTakesIn) {
    for (bool rolling : {false, true}) {
        SCOPED_TRACE(rolling ? "rolling" : "at rest");
        Winter f;
        Object& ball = f.scene().instantiate(f.templ("snowball"), {0, -5, -7}, {0, 0, 0});
        ball.setLocalScale({2, 2, 2});
        f.w.runFor(1.5);  // settled on the ground
        ASSERT_EQ(f.scene().physics().awake(ball), false);
        if (rolling) {  // slowly towards a finger held low on its right
            Vec2 v = f.w.worldToViewport(ball.position().xy());
            f.w.down(v);
            f.w.frame();
            f.w.move(f.w.worldToViewport({ball.position().x + 0.2f, -9.5f}));
            f.w.frame();
        }
        Object& fall = f.snowfall({0, 3, -7}, 0.5f);
        ObjectRef pile;
        const Vec2 before = ball.position().xy();
        for (int i = 0; i < 300 && !fall.behaviour<SnowfallControl>()->hasLanded(); ++i) f.w.frame();
        ASSERT_TRUE(fall.behaviour<SnowfallControl>()->hasLanded());
        auto made = f.piles();
        if (made.empty()) made = f.w.named("snowpile(Clone)");
        ASSERT_EQ(made.size(), 1u);
        pile = made[0];
        EXPECT_GT(pile->position().y, before.y) << "on the ball's upper half";
        EXPECT_NEAR(distance(pile->position().xy(), before), 1, 0.1f) << "on its surface";
        f.w.frames(2);
        EXPECT_FALSE(pile.alive()) << "taken in";
        EXPECT_NEAR(ball.localScale().x, std::sqrt(4 + 0.25f), 1e-4f) << "grown by the pile's area";
        // Rolled away: nothing is left in the air.
        ball.body()->velocity = {6, 0};
        f.w.runFor(1);
        for (Object* p : f.piles()) EXPECT_EQ(p->position().y, SnowfallControl::kPileHeight);
    }
}

struct PileCase {
    Vec3 at;
    float scale;
};

class SnowpileTap : public ::testing::TestWithParam<PileCase> {};

TEST_P(SnowpileTap, BecomesABallOfItsScaleJustAboveIt) {
    Winter f;
    const PileCase c = GetParam();
    Object& pile = f.scene().instantiate(f.templ("snowpile"), c.at, {0, 0, 0});
    pile.setLocalScale({c.scale, c.scale, c.scale});
    pile.find("snowpile_body")->sprite()->color = {1, 1, 1, 0};
    ObjectRef ref = &pile;
    f.w.frame();
    ASSERT_EQ(pile.name(), "snowpile");
    ASSERT_LT(opacity(&pile), 0.1f);
    // While it is still fading in; looked at in the frame of the press, before physics moves the ball.
    Vec2 at = c.at.xy() + Vec2{0, 0.2f * c.scale};
    f.scene().input().queuePointer({RawPointer::Down, f.scene().camera().worldToScreen(at)});
    f.w.frame();
    EXPECT_FALSE(ref.alive());
    auto balls = f.balls();
    ASSERT_EQ(balls.size(), 1u);
    Object* ball = balls[0];
    EXPECT_EQ(ball->localScale(), (Vec3{c.scale, c.scale, c.scale}));
    EXPECT_EQ(ball->position(), (Vec3{c.at.x, c.at.y + 0.5f * c.scale, c.at.z - 2}));
    EXPECT_EQ(f.w.soundsPlayed("snowball"), 1);
    // The ball carries what its behaviour will need: a body, a solid collider, a face and arms, hidden.
    ASSERT_NE(ball->body(), nullptr);
    ASSERT_NE(ball->collider(), nullptr);
    EXPECT_FALSE(ball->collider()->trigger());
    for (const char* child : {"snowman_face", "snowman_arm"}) {
        ASSERT_NE(ball->find(child), nullptr) << child;
        ASSERT_NE(ball->find(child)->sprite(), nullptr) << child;
        EXPECT_FALSE(ball->find(child)->sprite()->shown) << child;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SnowpileTap,
                         ::testing::Values(PileCase{{2, -7.0f, -5}, 1}, PileCase{{-4, -7.0f, -5}, 1.8f},
                                           PileCase{{6, -7.0f, -5}, 0.4f}));

TEST(Snowpile, SummerMeltsEveryPileWithinAFrame) {
    Winter f;
    f.snowfall({-5, 3, -5}, 1);
    f.snowfall({5, 3, -5}, 1);
    f.w.runFor(5);
    ASSERT_EQ(f.piles().size(), 2u);
    f.w.season() = Season::Summer;
    f.w.frame();
    EXPECT_TRUE(f.piles().empty());
}

TEST(Snowpile, OneThatStartsInSummerGoesAtOnce) {
    Winter f;
    f.w.season() = Season::Summer;
    ObjectRef pile = &f.scene().instantiate(f.templ("snowpile"), {0, SnowfallControl::kPileHeight, -5}, {0, 0, 0});
    f.w.frame();
    EXPECT_FALSE(pile.alive());
}

// Piles made one after another, a frame apart, as an hour of tapping leaves makes them.
std::vector<ObjectRef> pileUp(Winter& f, int count) {
    std::vector<ObjectRef> made;
    for (int i = 0; i < count; ++i) {
        made.push_back(&f.scene().instantiate(f.templ("snowpile"), {float(i % 40) - 20, SnowfallControl::kPileHeight, -5}, {0, 0, 0}));
        f.w.frame();
    }
    return made;
}

TEST(Snowpile, PastTheLimitTheOldestMeltsAwayAndCannotBeRolledMeanwhile) {
    Winter f;
    std::vector<ObjectRef> piles = pileUp(f, SnowpileControl::kMaxPiles);
    f.w.runFor(2);
    EXPECT_EQ(f.piles().size(), size_t(SnowpileControl::kMaxPiles)) << "up to the limit, every pile stays";

    std::vector<ObjectRef> more = pileUp(f, 2);
    ASSERT_TRUE(piles[0].alive() && piles[1].alive()) << "melting, not gone at once";
    EXPECT_LT(opacity(piles[0].get()), 1);
    EXPECT_LT(opacity(piles[1].get()), 1);
    EXPECT_EQ(opacity(piles[2].get()), 1) << "only as many as are past the limit";
    EXPECT_FALSE(piles[0]->collider()->enabled()) << "a melting pile takes no tap";
    f.w.runFor(2.5);
    EXPECT_FALSE(piles[0].alive());
    EXPECT_FALSE(piles[1].alive());
    EXPECT_TRUE(piles[2].alive());
    EXPECT_TRUE(more[0].alive() && more[1].alive());
    EXPECT_EQ(f.piles().size(), size_t(SnowpileControl::kMaxPiles));
}

TEST(Snowpile, APileTappedAwayLeavesRoomSoNoneMelts) {
    Winter f;
    std::vector<ObjectRef> piles = pileUp(f, SnowpileControl::kMaxPiles);
    piles[50]->behaviour<SnowpileControl>()->Click();
    pileUp(f, 1);
    f.w.runFor(3);
    EXPECT_TRUE(piles[0].alive());
    EXPECT_EQ(f.piles().size(), size_t(SnowpileControl::kMaxPiles));
}

}  // namespace
}  // namespace wl::test
