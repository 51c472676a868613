// Snowballs through frames and a scripted finger: rolling over piles, lifting and throwing,
// breaking, the pond, snowmen, the cave's roof, edge scrolling while held, summer and the fall
// out of the scene.
#include <gtest/gtest.h>

#include <cmath>

#include "app/CameraControl.h"
#include "platform/layers.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/resources.h"
#include "snow/SnowballControl.h"
#include "snow/SnowfallControl.h"
#include "support/world.h"
#include "time/SeasonControl.h"

namespace wl::test {
namespace {

// The top of the ground in the meadow, where balls roll.
constexpr float kGroundTop = -7;

struct Winter {
    World w;
    explicit Winter(int width = 1280, int height = 720) : w(width, height) {
        w.frame();
        w.season() = Season::Winter;
    }
    Scene& scene() { return w.scene(); }
    const Template& templ(const char* name) { return *scene().resources().findTemplate(name); }
    // A ball as a tapped pile makes it, started and named.
    Object& ball(Vec2 at, float scale = 1) {
        Object& b = scene().instantiate(templ("snowball"), {at.x, at.y, -7}, {0, 0, 0});
        b.setLocalScale({scale, scale, scale});
        w.frame();
        return b;
    }
    // A ball resting on the ground, its centre at that x.
    Object& restingBall(float x, float scale = 1) {
        Object& b = ball({x, kGroundTop + 0.5f * scale + 0.05f}, scale);
        w.runFor(1);
        return b;
    }
    Object& pile(float x, float scale = 1) {
        Object& p = scene().instantiate(templ("snowpile"), {x, SnowfallControl::kPileHeight, -5}, {0, 0, 0});
        p.setLocalScale({scale, scale, scale});
        return p;
    }
    SnowballControl& control(Object& b) { return *b.behaviour<SnowballControl>(); }
    Vec2 viewport(Vec2 world) { return w.worldToViewport(world); }
    Vec2 pointerWorld() { return scene().camera().screenToWorld(scene().input().pointerPosition()); }
    // Presses on the ball and moves the finger to a world point; held from the next frame on.
    void grab(Object& b, Vec2 fingerTo) {
        w.down(viewport(b.position().xy()));
        w.frame();
        w.move(viewport(fingerTo));
        w.frame();
    }
    std::vector<Object*> balls() { return w.named("snowball"); }
};

bool shown(Object& ball, const char* child) { return ball.find(child)->sprite()->shown; }

TEST(Snowball, NamesItselfAndStartsWithNeitherFaceNorArms) {
    Winter f;
    Object& b = f.ball({0, -3});
    EXPECT_EQ(b.name(), "snowball");
    EXPECT_FALSE(shown(b, "snowman_face"));
    EXPECT_FALSE(shown(b, "snowman_arm"));
    EXPECT_EQ(b.layer(), layer::kDefault);
}

TEST(Snowball, RolledOverAPileSwallowsItAndGrowsByItsArea) {
    Winter f;
    Object& b = f.restingBall(0);
    ObjectRef pile = &f.pile(3);
    // The finger below the ball: it rolls after it and is never lifted.
    f.grab(b, {4, -9.5f});
    SnowballControl& ball = f.control(b);
    ASSERT_TRUE(ball.held());
    EXPECT_EQ(b.layer(), layer::kHeldSnowball);
    for (int i = 0; i < 120 && pile.alive(); ++i) {
        f.w.frame();
        EXPECT_FALSE(ball.lifted());
    }
    EXPECT_FALSE(pile.alive());
    EXPECT_FLOAT_EQ(b.localScale().x, std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(b.localScale().y, std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(b.localScale().z, std::sqrt(2.0f));
    EXPECT_EQ(b.body()->gravityScale, SnowballControl::kGravityScale) << "gravity never switched off";
    // Let go without a lift: no throw, back on the default layer.
    f.w.up(f.viewport({4, -9.5f}));
    f.w.frame();
    EXPECT_FALSE(ball.held());
    EXPECT_EQ(b.layer(), layer::kDefault);
    // A second, smaller pile adds its own area.
    ObjectRef small = &f.pile(b.position().x + 2.5f, 0.5f);
    f.grab(b, {b.position().x + 4, -9.5f});
    for (int i = 0; i < 120 && small.alive(); ++i) f.w.frame();
    EXPECT_FALSE(small.alive());
    EXPECT_NEAR(b.localScale().x, std::sqrt(2.0f + 0.25f), 1e-5f);
}

TEST(Snowball, RollsAtTwiceTheSidewaysDistanceASecond) {
    Winter f;
    Object& b = f.restingBall(0);
    // Just below the ball's centre, 1.5 to the right: 3 units a second at first, less the
    // ground's friction in the step.
    f.grab(b, {1.5f, b.position().y - 0.01f});
    f.w.frames(2);
    EXPECT_FALSE(f.control(b).lifted());
    EXPECT_NEAR(b.body()->velocity.x, 2 * (1.5f - b.position().x), 0.5f);
    f.w.runFor(3);
    EXPECT_NEAR(b.position().x, 1.5f, 0.05f) << "comes to the finger's x";
}

struct PressCase {
    float viewportX;
    bool picksUp;
};

class SnowballPress : public ::testing::TestWithParam<PressCase> {};

TEST_P(SnowballPress, CountsOnlyInsideThePlayArea) {
    Winter f;
    const PressCase c = GetParam();
    // A big ball lying so that the press lands on it.
    Vec2 at = f.scene().camera().viewportToWorld({c.viewportX, 0.3f});
    Object& b = f.ball({at.x, -3}, 2);
    b.body()->gravityScale = 0;  // held where the press lands
    f.w.frame();
    f.w.down({c.viewportX, f.viewport({0, -3}).y});
    f.w.frame();
    EXPECT_EQ(f.scene().pressTarget(), c.picksUp ? &b : nullptr) << "a press in an edge strip is the swipe's";
    EXPECT_EQ(f.control(b).held(), c.picksUp);
    EXPECT_EQ(b.layer(), c.picksUp ? layer::kHeldSnowball : layer::kDefault);
    EXPECT_EQ(f.w.cameraState().follow, c.picksUp);
}

INSTANTIATE_TEST_SUITE_P(Cases, SnowballPress,
                         ::testing::Values(PressCase{0.03f, false}, PressCase{0.05f, true}, PressCase{0.5f, true},
                                           PressCase{0.9499f, true}, PressCase{0.95f, false},
                                           PressCase{0.97f, false}));

TEST(Snowball, LiftedWhileTheFingerIsAboveAndThrownWhenLetGo) {
    Winter f;
    Object& b = f.restingBall(-6);
    SnowballControl& ball = f.control(b);
    f.grab(b, {-6, -3});
    EXPECT_TRUE(ball.lifted());
    EXPECT_EQ(b.body()->gravityScale, 0);
    f.w.runFor(1);
    EXPECT_NEAR(b.position().y, -3, 0.05f) << "flies to the finger and stays with it";
    EXPECT_NEAR(b.position().x, -6, 0.05f);
    // A quick flick to the right and up, let go in the next frame.
    f.w.move(f.viewport({-3, -1}));
    f.w.frame();
    f.w.up(f.viewport({-3, -2}));
    f.w.frame();
    Vec2 lead = f.pointerWorld() - b.position().xy();
    ASSERT_GT(lead.x, 2);
    EXPECT_FALSE(ball.held());
    EXPECT_FALSE(ball.lifted());
    EXPECT_EQ(b.body()->gravityScale, SnowballControl::kGravityScale);
    EXPECT_EQ(b.layer(), layer::kDefault);
    // From rest, pushed by twice the lead: a ball's mass is 1.
    EXPECT_NEAR(b.body()->velocity.x, SnowballControl::kThrowPerLead * lead.x, 1e-3f);
    EXPECT_NEAR(b.body()->velocity.y, SnowballControl::kThrowPerLead * lead.y, 1e-3f);
    float x = b.position().x;
    f.w.runFor(1.5);
    EXPECT_GT(b.position().x, x + 3) << "flew on to the right";
    EXPECT_NEAR(b.position().y, kGroundTop + 0.5f, 0.05f) << "and landed, at x " << b.position().x;
}

TEST(Snowball, ALiftedBallFlungAtTheGroundLandsAndRollsAgain) {
    Winter f;
    Object& b = f.restingBall(0);
    f.grab(b, {0, 8});
    f.w.runFor(1.5);
    ASSERT_GT(b.position().y, 6);
    // The finger drops to the bottom of the screen in one frame: the ball heads down at some
    // 180 units a second.
    f.w.move({f.viewport({0, 0}).x, 0});
    for (int i = 0; i < 30; ++i) {
        f.w.frame();
        ASSERT_GT(b.position().y, kGroundTop) << "frame " << i;
    }
    EXPECT_TRUE(f.control(b).held());
    EXPECT_FALSE(f.control(b).lifted()) << "the finger is below it now";
    EXPECT_EQ(b.body()->gravityScale, SnowballControl::kGravityScale);
    EXPECT_NEAR(b.position().y, kGroundTop + 0.5f, 0.1f);
}

// How far a point lies outside a box collider (negative inside).
float outside(const Object& box, Vec2 p) {
    Vec2 local = box.world().inverseApply(p);
    Vec2 half = box.collider()->size * 0.5f;
    float dx = std::fabs(local.x) - half.x, dy = std::fabs(local.y) - half.y;
    if (dx <= 0 && dy <= 0) return std::max(dx, dy);
    return Vec2{std::max(dx, 0.0f), std::max(dy, 0.0f)}.length();
}

TEST(Snowball, ALiftedBallFlungAcrossTheMeadowNeverGoesIntoWhatItHits) {
    Winter f;
    // A thin log standing in the meadow, loose as a felled piece of trunk is.
    Object& log = f.scene().create("log");
    log.setPosition({-2, kGroundTop + 1, -7});
    log.addCollider().size = {0.3f, 2};
    log.addBody().mass = 3;
    Object& b = f.restingBall(-10);
    // The finger far to the right, just above the ball: it flies at ten times the distance,
    // three times its own size in one step.
    f.grab(b, {8, b.position().y + 0.1f});
    bool metIt = false;
    for (int i = 0; i < 30; ++i) {
        f.w.frame();
        float gap = outside(log, b.position().xy()) - 0.5f;
        ASSERT_GT(gap, -0.1f) << "frame " << i << ": the ball is inside the log";
        metIt |= gap < 0.05f;
    }
    EXPECT_TRUE(metIt);
    EXPECT_GT(log.position().x, -2) << "it was pushed";
}

TEST(Snowball, AHeldBallFlungAtAFreeOneBreaksIt) {
    Winter f;
    ObjectRef still = &f.restingBall(-2);
    Object& b = f.restingBall(-10);
    f.grab(b, {8, b.position().y + 0.1f});
    f.w.runFor(0.5);
    EXPECT_FALSE(still.alive());
    EXPECT_EQ(f.w.named("snowdust(Clone)").size(), 1u);
    EXPECT_TRUE(f.control(b).held()) << "the held one never breaks";
}

struct BreakCase {
    const char* name;
    float speed;  // downwards, just above the ground
    bool held;
    bool breaks;
    friend void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }
};

class SnowballBreak : public ::testing::TestWithParam<BreakCase> {};

TEST_P(SnowballBreak, OnlyOnAHardKnockWhileNobodyHoldsIt) {
    Winter f;
    const BreakCase c = GetParam();
    Object& b = f.restingBall(0, 1.2f);
    if (c.held) f.grab(b, {0, -9.5f});
    ObjectRef ref = &b;
    b.setPosition({0, -5.9f, b.position().z});
    b.body()->velocity = {0, -c.speed};
    f.w.runFor(0.5);
    EXPECT_EQ(!ref.alive(), c.breaks);
    auto dust = f.w.named("snowdust(Clone)");
    EXPECT_EQ(f.w.soundsPlayed("snowballbreak"), c.breaks ? 1 : 0);
    if (!c.breaks) {
        EXPECT_TRUE(dust.empty());
        return;
    }
    ASSERT_EQ(dust.size(), 1u);
    EXPECT_EQ(dust[0]->localScale(), (Vec3{1.2f, 1.2f, 1.2f}));
    EXPECT_NEAR(dust[0]->position().x, 0, 0.1f);
    EXPECT_GT(dust[0]->particles()->count(), 0);
    f.w.runFor(2.6);
    EXPECT_TRUE(f.w.named("snowdust(Clone)").empty()) << "gone 3 seconds after the break";
}

INSTANTIATE_TEST_SUITE_P(Cases, SnowballBreak,
                         ::testing::Values(BreakCase{"Soft", 15, false, false}, BreakCase{"Hard", 24, false, true},
                                           BreakCase{"HardWhileHeld", 40, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SnowmanCase {
    const char* name;
    float lower, upper;  // scales
    bool snowman;
};

class Snowman : public ::testing::TestWithParam<SnowmanCase> {};

TEST_P(Snowman, ABallLandingOnOneAtLeastAsBigMakesOne) {
    Winter f;
    const SnowmanCase c = GetParam();
    Object& lower = f.restingBall(2, c.lower);
    lower.setEuler({0, 0, 70});  // turned: the arms are set upright when the snowman is made
    f.w.frame();
    Object& upper = f.ball({2, lower.position().y + 0.5f * c.lower + 0.5f * c.upper + 0.4f}, c.upper);
    ASSERT_TRUE(f.control(upper).started());
    for (int i = 0; i < 30 && !shown(lower, "snowman_arm"); ++i) f.w.frame();
    if (c.snowman) {
        ASSERT_TRUE(shown(lower, "snowman_arm"));
        Object& arms = *lower.find("snowman_arm");
        EXPECT_NEAR(std::remainder(arms.euler().z, 360.0f), 0, 0.5f) << "upright when made";
    }
    f.w.runFor(0.3);
    EXPECT_EQ(shown(upper, "snowman_face"), c.snowman);
    EXPECT_FALSE(shown(upper, "snowman_arm"));
    EXPECT_EQ(shown(lower, "snowman_arm"), c.snowman);
    EXPECT_FALSE(shown(lower, "snowman_face"));
}

INSTANTIATE_TEST_SUITE_P(Cases, Snowman,
                         ::testing::Values(SnowmanCase{"EqualBalls", 1.2f, 1.2f, true},
                                           SnowmanCase{"SmallOnBig", 1.6f, 1, true},
                                           SnowmanCase{"BigOnSmall", 1, 1.5f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StandingCase {
    const char* name;
    double dt;     // the frame time
    float offset;  // how far off the lower ball's middle the head comes down
    friend void PrintTo(const StandingCase& c, std::ostream* os) { *os << c.name; }
};

class SnowmanStands : public ::testing::TestWithParam<StandingCase> {};

// A head put down a little off the middle of a ball of its size would roll off a round ball; a
// snowman, once made, stands.
TEST_P(SnowmanStands, UntilSomethingBreaksIt) {
    Winter f;
    const StandingCase c = GetParam();
    Object& lower = f.restingBall(2, 1.2f);
    Object& upper = f.ball({2 + c.offset, lower.position().y + 1.2f + 0.4f}, 1.2f);
    for (int i = 0; i < 120 && !shown(upper, "snowman_face"); ++i) f.w.frame(c.dt);
    ASSERT_TRUE(shown(upper, "snowman_face"));
    ASSERT_TRUE(shown(lower, "snowman_arm"));
    const Vec3 base = lower.position();
    for (int i = 0; i < int(20 / c.dt); ++i) {
        f.w.frame(c.dt);
        ASSERT_NEAR(upper.position().x, base.x + c.offset, 0.05f) << "the head rolled, at " << i * c.dt << " s";
        ASSERT_NEAR(upper.position().y - lower.position().y, 1.2f, 0.05f) << "the head came off";
        ASSERT_NEAR(lower.position().x, base.x, 0.05f) << "the body rolled away";
    }
    EXPECT_NEAR(std::remainder(upper.find("snowman_face")->euler().z, 360.0f), 0, 0.5f) << "upright still";
    EXPECT_NEAR(std::remainder(lower.find("snowman_arm")->euler().z, 360.0f), 0, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Cases, SnowmanStands,
                         ::testing::Values(StandingCase{"SlightlyOffAt60", 1.0 / 60, 0.05f},
                                           StandingCase{"FurtherOffAt60", 1.0 / 60, 0.12f},
                                           StandingCase{"SlightlyOffAt30", 1.0 / 30, 0.05f},
                                           StandingCase{"SlightlyOffAt15", 0.0667, 0.05f},
                                           StandingCase{"FurtherOffAt15", 0.0667, 0.12f}),
                         [](const auto& info) { return std::string(info.param.name); });

// How a snowman is broken: a ball thrown at its head, a ball rolled against its body, a finger
// taking the head away, a finger rolling the body slowly away. Both balls are round again after
// it, and roll when pushed.
TEST(Snowman, AKnockOrAPushBreaksItAndBothBallsRollAgain) {
    enum class How { KnockTheHead, KnockTheBody, TakeTheHead, RollTheBody };
    for (How how : {How::KnockTheHead, How::KnockTheBody, How::TakeTheHead, How::RollTheBody}) {
        SCOPED_TRACE(int(how));
        Winter f;
        Object& lower = f.restingBall(0.5f, 1.2f);
        Object& upper = f.ball({0.55f, lower.position().y + 1.6f}, 1.2f);
        f.w.runFor(1);
        ASSERT_TRUE(shown(upper, "snowman_face"));
        ObjectRef head = &upper, body = &lower;
        switch (how) {
            case How::KnockTheHead: {
                // Thrown from the left at the head's height, not hard enough to break either.
                Object& thrown = f.ball({-3, upper.position().y}, 0.6f);
                thrown.body()->gravityScale = 0;
                thrown.body()->velocity = {9, 0};
                f.w.runFor(2);
                break;
            }
            case How::KnockTheBody: {
                Object& rolled = f.restingBall(-2, 0.6f);
                rolled.body()->velocity = {4, 0};
                f.w.runFor(3);
                break;
            }
            case How::TakeTheHead: {
                Vec2 to{-1.5f, upper.position().y + 2};
                f.grab(upper, to);
                f.w.runFor(1);
                f.w.up(f.viewport(to));
                f.w.runFor(1.5);
                break;
            }
            case How::RollTheBody:
                f.grab(lower, {-0.5f, -9.5f});
                f.w.runFor(2);
                f.w.up(f.viewport({-0.5f, -9.5f}));
                f.w.runFor(1.5);
                break;
        }
        ASSERT_TRUE(head.alive() && body.alive()) << "knocked apart, not broken";
        EXPECT_NEAR(upper.position().y, kGroundTop + 0.6f, 0.1f) << "the head lies on the ground " << upper.position().x << " body " << lower.position().x << " " << lower.position().y;
        for (Object* ball : {&upper, &lower}) {
            ball->body()->angularVelocity = 360;  // set spinning: a standing ball would not turn
            f.w.frame();
            EXPECT_GT(std::fabs(ball->body()->angularVelocity), 90) << (ball == &upper ? "head" : "body");
        }
    }
}

struct SplashCase {
    float scale;
    float shape;
    float startSize;
};

class SnowballPond : public ::testing::TestWithParam<SplashCase> {};

TEST_P(SnowballPond, SplashesOncePerDive) {
    Winter f;
    const SplashCase c = GetParam();
    Object& pond = *f.w.named("pond").at(0);
    float x = pond.position().x + 1.8f;  // clear of the rock that stands in the water's left end
    // Through a hole in the ice: once the pond has frozen, broken ice is gone from the scene until
    // it freezes again.
    f.w.runFor(0.5);
    f.w.find("/Pond/ice")->setActive(false);
    Object& b = f.ball({x, -5}, c.scale);
    SnowballControl& ball = f.control(b);
    f.w.runFor(0.6);
    ASSERT_LT(b.position().y, pond.position().y);
    EXPECT_TRUE(ball.underWater());
    auto drops = f.w.named("splash(Clone)");
    ASSERT_EQ(drops.size(), 1u);
    const ParticleEmitter& e = *drops[0]->particles();
    EXPECT_FLOAT_EQ(e.shapeScale.x, c.shape);
    EXPECT_FLOAT_EQ(e.shapeScale.y, 0);
    EXPECT_FLOAT_EQ(e.shapeScale.z, c.shape);
    EXPECT_FLOAT_EQ(e.startSize, c.startSize);
    EXPECT_EQ(drops[0]->position().y, pond.position().y) << "on the surface";
    EXPECT_NEAR(drops[0]->position().x, x, 0.1f);
    EXPECT_EQ(f.w.soundsPlayed("waterdrop"), 1);
    f.w.runFor(1);
    EXPECT_TRUE(f.w.named("splash(Clone)").empty()) << "gone a second later";
    EXPECT_EQ(f.w.soundsPlayed("waterdrop"), 1) << "lying under the surface splashes once";
    // Lifted out just above the surface, still touching the water: it re-arms, and the next dive
    // splashes again.
    b.setPosition({x, pond.position().y + 0.1f, b.position().z});
    b.body()->velocity = {0, 0};
    f.w.frames(2);
    EXPECT_FALSE(ball.underWater());
    f.w.runFor(1);
    EXPECT_EQ(f.w.soundsPlayed("waterdrop"), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, SnowballPond,
                         ::testing::Values(SplashCase{1, 0.5f, 0.2f}, SplashCase{0.3f, 0.15f, 0.15f}));

TEST(Snowball, PushedUpIntoTheCavesRoofItIsLetGo) {
    Winter f;
    // A roof above the meadow, as the cave's rock is above the ball's path.
    Object& roof = f.scene().create("cave");
    roof.setPosition({0, -4, -7});
    roof.addCollider().size = {6, 1};
    Object& b = f.restingBall(0);
    f.grab(b, {0, 0});
    SnowballControl& ball = f.control(b);
    EXPECT_TRUE(f.w.cameraState().follow);
    for (int i = 0; i < 60 && ball.held(); ++i) f.w.frame();
    EXPECT_FALSE(ball.held()) << "the roof let go of it while the finger stays down";
    EXPECT_FALSE(f.w.cameraState().follow);
    EXPECT_EQ(b.layer(), layer::kDefault);
    EXPECT_TRUE(f.scene().input().pointerHeld());
    f.w.runFor(1.5);
    EXPECT_NEAR(b.position().y, kGroundTop + 0.5f, 0.05f) << "fell back down";
}

TEST(Snowball, ABallLyingOnTheCaveLandsOnIt) {
    Winter f;
    Object& rock = f.scene().create("cave");
    rock.setPosition({0, -6, -7});
    rock.addCollider().size = {6, 1};
    Object& b = f.ball({0, -4});
    f.w.runFor(0.5);
    ASSERT_NEAR(b.position().y, -5, 0.05f);
    f.grab(b, {0, -2});
    ASSERT_TRUE(f.control(b).lifted());
    f.w.runFor(0.3);
    ASSERT_GT(b.position().y, -3);
    // The finger comes down below the ball onto the rock: the ball lands there and rolls again.
    f.w.move(f.viewport({0, -8}));
    f.w.runFor(0.5);
    EXPECT_TRUE(f.control(b).held());
    EXPECT_FALSE(f.control(b).lifted());
    EXPECT_EQ(b.body()->gravityScale, SnowballControl::kGravityScale);
    EXPECT_NEAR(b.position().y, -5, 0.05f);
}

TEST(Snowball, TheViewScrollsAtTheEdgeWhileABallIsHeldAndStopsAfter) {
    Winter f;
    Object& b = f.restingBall(0);
    Object& cam = *f.w.find("/Main Camera");
    f.grab(b, {0, -9});
    EXPECT_TRUE(f.w.cameraState().follow);
    EXPECT_EQ(f.w.cameraState().followObj, ObjectRef(&b));
    // The finger rests in the left edge strip: the view moves left at 5 units a second. (To the
    // right the rolling ball would reach the cave monster's trigger within the second and be eaten.)
    f.w.move({0.03f, 0.1f});
    f.w.frame();
    float x = cam.position().x;
    f.w.runFor(1);
    EXPECT_NEAR(cam.position().x - x, -5, 0.1f);
    f.w.up({0.03f, 0.1f});
    f.w.frame();
    EXPECT_FALSE(f.w.cameraState().follow);
    EXPECT_FALSE(f.control(b).held());
    f.w.runFor(2);
    x = cam.position().x;
    f.w.runFor(1);
    EXPECT_NEAR(cam.position().x, x, 1e-3f) << "stopped";
}

TEST(Snowball, SwitchedOffAsTheMonsterCatchesItTheBallNoLongerFollowsNorFallsOut) {
    Winter f;
    Object& b = f.restingBall(0);
    f.grab(b, {0, -3});
    f.w.runFor(0.5);
    ASSERT_TRUE(f.control(b).lifted());
    // What the monster's tongue does to a caught ball.
    f.control(b).setEnabled(false);
    b.body()->velocity = {0, 0};
    Vec3 at = b.position();
    f.w.move(f.viewport({6, 2}));
    f.w.runFor(0.5);
    EXPECT_EQ(b.position(), at) << "no longer flies after the finger";
    ObjectRef ref = &b;
    b.body()->simulated = false;
    b.setPosition({at.x, -10.5f, at.z});
    f.w.frames(3);
    EXPECT_TRUE(ref.alive()) << "the monster takes it from here";
}

TEST(Snowball, SummerMeltsEveryBallHeldOrNot) {
    Winter f;
    Object& held = f.restingBall(-2);
    f.restingBall(2);
    f.ball({0, 3});
    f.grab(held, {-2, -9});
    ASSERT_EQ(f.balls().size(), 3u);
    f.w.season() = Season::Summer;
    f.w.frame();
    EXPECT_TRUE(f.balls().empty());
}

TEST(Snowball, ABallMadeInSummerMeltsAtOnce) {
    World w;
    w.frame();
    w.scene().instantiate(*w.scene().resources().findTemplate("snowball"), {0, 0, -7}, {0, 0, 0});
    w.frame();
    EXPECT_TRUE(w.named("snowball").empty());
    EXPECT_TRUE(w.named("snowball(Clone)").empty());
}

TEST(Snowball, ABallThatFallsOutOfTheSceneIsRemoved) {
    Winter f;
    // Past the end of the ground: it falls, and goes in the frame it reaches y = -10.
    ObjectRef gone = &f.ball({45, -5});
    int frames = 0;
    while (gone.alive() && frames < 120) {
        float y = gone->position().y;
        f.w.frame();
        ++frames;
        if (gone.alive()) EXPECT_GT(gone->position().y, SnowballControl::kRemoveBelowY) << "was at " << y;
    }
    EXPECT_FALSE(gone.alive());
    EXPECT_LT(frames, 60);
}

}  // namespace
}  // namespace wl::test
