// What colliders are made of (friction, bounce, density), read from content or set in code, and the
// world's switches a game may need: continuous collision and sleeping.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/content/load.h"
#include "platform/prefab.h"
#include "platform/registry.h"
#include "test_scene.h"

namespace wl::test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// The highest a ball dropped from 3 units above the ground gets after its first bounce.
float bounceHeight(float restitution) {
    TestScene t;
    t.box("ground", {0, -0.5f, 0}, {20, 1});
    Object& ball = t.ball("ball", {0, 3, 0}, 0.25f);
    ball.collider()->restitution = restitution;
    bool fell = false;
    float best = -1;
    for (int f = 0; f < 240; ++f) {
        t.frames(1);
        float y = ball.world().ty, vy = ball.body()->velocity.y;
        if (y < 0.5f) fell = true;
        if (fell && vy > 0) best = std::max(best, y);
    }
    return best;
}

TEST(Materials, RestitutionMakesABallBounce) {
    EXPECT_LT(bounceHeight(0), 0.3f) << "no bounce to speak of";
    EXPECT_GT(bounceHeight(0.8f), 1.5f);
}

// How far a box slides down a 20 degree slope in two seconds.
float slide(float friction) {
    TestScene t;
    Object& slope = t.box("slope", {0, 0, 0}, {20, 1});
    slope.setEuler({0, 0, -20});
    slope.collider()->friction = friction;
    Object& block = t.box("block", {0, 1.2f, 0}, {0.5f, 0.5f});
    block.setEuler({0, 0, -20});
    block.addBody();
    block.collider()->friction = friction;
    t.frames(20);
    float from = block.world().tx;
    t.frames(120);
    return block.world().tx - from;
}

TEST(Materials, FrictionHoldsABoxOnASlopeOrLetsItSlide) {
    EXPECT_LT(std::fabs(slide(1.0f)), 0.05f);
    EXPECT_GT(slide(0.0f), 2.0f);
}

TEST(Materials, DensityGivesTheBodyItsMassInsteadOfTheBodysOwn) {
    // Two elastic balls of the same mass meet head on and swap speeds; with densities 1 and 4
    // the light one is thrown back faster than it came (-6.6 for masses 1 : 4).
    auto after = [](float densityLeft, float densityRight) {
        TestScene t;
        t.physics().setGravity({0, 0});
        Object& l = t.ball("l", {-2, 0, 0}, 0.5f);
        Object& r = t.ball("r", {2, 0, 0}, 0.5f);
        l.collider()->density = densityLeft;
        r.collider()->density = densityRight;
        l.collider()->restitution = r.collider()->restitution = 1;
        l.body()->velocity = {3, 0};
        r.body()->velocity = {-3, 0};
        t.frames(90);
        return l.body()->velocity.x;
    };
    EXPECT_NEAR(after(0, 0), -3, 0.3f) << "equal masses swap speeds";
    EXPECT_NEAR(after(1, 4), -6.6f, 0.5f);
}

TEST(Materials, ContentSetsThemAndRejectsNegatives) {
    Resources res{"/nonexistent"};
    SilentAudio backend;
    Audio audio{backend};
    Store store;
    Scene scene{res, audio, store};
    BehaviourRegistry registry;
    Object& o = buildObject(scene, registry,
                            {{"name", "nut"},
                             {"collider", {{"kind", "circle"}, {"radius", 0.25}, {"friction", 0.2}, {"restitution", 0.5}, {"density", 1}}}},
                            "test.json");
    EXPECT_FLOAT_EQ(o.collider()->friction, 0.2f);
    EXPECT_FLOAT_EQ(o.collider()->restitution, 0.5f);
    EXPECT_FLOAT_EQ(o.collider()->density, 1);
    for (const char* key : {"friction", "restitution", "density"}) {
        try {
            buildObject(scene, registry, {{"name", "x"}, {"collider", {{key, -1}}}}, "test.json");
            ADD_FAILURE() << key << ": a negative value was taken";
        } catch (const ContentError& e) {
            EXPECT_THAT(e.what(), HasSubstr(std::string("collider.") + key + ": expected a number of 0 or more"));
        }
    }
}

// A small fast ball at a thin wall: without continuous collision it passes between two steps.
bool passesThroughThinWall(bool continuous) {
    TestScene t;
    t.physics().setGravity({0, 0});
    t.physics().setContinuous(continuous);
    t.box("wall", {0, 0, 0}, {0.1f, 10});
    Object& ball = t.ball("ball", {-3, 0, 0}, 0.1f);
    ball.body()->velocity = {150, 0};
    t.frames(10);
    return ball.world().tx > 0;
}

TEST(WorldSwitches, ContinuousCollisionStopsAFastBodyAtAThinWall) {
    EXPECT_TRUE(passesThroughThinWall(false));
    EXPECT_FALSE(passesThroughThinWall(true));
}

// A bullet is swept in the steps where it moves fast, with the world's own switch off: against
// a thin static wall, and against a thin body, which continuous collision alone does not cover.
struct BulletCase {
    const char* name;
    bool bullet;
    bool wallHasBody;
    bool passes;
    friend void PrintTo(const BulletCase& c, std::ostream* os) { *os << c.name; }
};

class Bullets : public ::testing::TestWithParam<BulletCase> {};

TEST_P(Bullets, AFastBulletStopsAtAThinWallOrBody) {
    const BulletCase& c = GetParam();
    TestScene t;
    t.physics().setGravity({0, 0});
    Object& wall = t.box("wall", {0, 0, 0}, {0.1f, 10});
    if (c.wallHasBody) wall.addBody().mass = 50;
    Object& ball = t.ball("ball", {-3, 0, 0}, 0.1f);
    ball.body()->bullet = c.bullet;
    ball.body()->velocity = {150, 0};
    t.frames(10);
    EXPECT_EQ(ball.world().tx > wall.world().tx, c.passes);
    EXPECT_FALSE(t.physics().continuous()) << "the world's own switch stays as it was set";
}

INSTANTIATE_TEST_SUITE_P(Cases, Bullets,
                         ::testing::Values(BulletCase{"PlainBallPassesAWall", false, false, true},
                                           BulletCase{"BulletStopsAtAWall", true, false, false},
                                           BulletCase{"PlainBallPassesABody", false, true, true},
                                           BulletCase{"BulletStopsAtABody", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Bullets, TheFlagIsReadFromTheContentAndOnALiveBody) {
    BehaviourRegistry registry;
    TestScene t;
    Object& o = buildObject(t.scene, registry, {{"name", "ball"}, {"collider", {{"kind", "circle"}, {"radius", 0.1}}},
                                                {"body", {{"bullet", true}}}},
                            "test.json");
    EXPECT_TRUE(o.body()->bullet);
    // Switched on a body already in the world: the next fast step is swept.
    t.physics().setGravity({0, 0});
    t.box("wall", {0, 0, 0}, {0.1f, 10});
    Object& late = t.ball("late", {-3, 2, 0}, 0.1f);
    t.frames(2);
    late.body()->bullet = true;
    late.body()->velocity = {150, 0};
    t.frames(10);
    EXPECT_LT(late.world().tx, 0);
}

TEST(WorldSwitches, WithoutSleepingARestingBodyKeepsBeingSimulated) {
    auto awakeAfterResting = [](bool sleeping) {
        TestScene t;
        t.physics().setSleeping(sleeping);
        t.box("ground", {0, -0.5f, 0}, {20, 1});
        Object& ball = t.ball("ball", {0, 0.25f, 0}, 0.25f);
        t.frames(300);
        return t.physics().awake(ball);
    };
    EXPECT_FALSE(awakeAfterResting(true));
    EXPECT_TRUE(awakeAfterResting(false));
}

}  // namespace
}  // namespace wl::test
