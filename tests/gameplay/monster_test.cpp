// The cave monster through frames: in and out by taps and by the season, the shine at night,
// a nut caught and spat out eaten, a snowball swallowed and spat out as small balls in winter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/CameraControl.h"
#include "monster/MonsterControl.h"
#include "platform/resources.h"
#include "support/world.h"
#include "time/HourControl.h"
#include "time/SeasonControl.h"

namespace wl::test {
namespace {

Object& monster(World& w) { return *w.find("/monster"); }
MonsterControl& control(World& w) { return *monster(w).behaviour<MonsterControl>(); }
float eyesX(World& w) { return w.find("/monster/eyes")->localPosition().x; }
bool faceShown(World& w) { return w.find("/monster/eyes/interFace")->activeSelf(); }

// The view at the woodland's right end, where the cave is.
void lookAtTheCave(World& w) {
    w.find("/Main Camera")->setPosition({7, 0, 0});
    w.frame();
}

void tapCave(World& w) { w.dragWorld({w.find("/Field/cave")->transformPoint({-1, 3.5f})}); }

void tapSeason(World& w) {
    w.dragWorld({w.find("/Main Camera/seasonButton")->position().xy()});
    for (int i = 0; i < 600 && w.scene().pointerBlocked(); ++i) w.frame();
}

Object& dropNut(World& w, Vec3 at) {
    Object& nut = w.scene().instantiate(*w.scene().resources().findTemplate("nut"), at, {0, 0, 0});
    nut.setLocalScale({0.9f, 0.9f, 1});
    return nut;
}

// A ball as a snow pile makes it: cloned from the template and named as every snowball names itself.
Object& placeBall(World& w, float diameter, float x = 16) {
    Object& ball = w.scene().instantiate(*w.scene().resources().findTemplate("snowball"),
                                         {x, -7 + diameter / 2, -3}, {0, 0, 0});
    ball.setLocalScale({diameter, diameter, diameter});
    ball.setName("snowball");
    return ball;
}

// The spat balls: clones of diameter 0.7, by either name (a ball's own behaviour renames it).
std::vector<Object*> smallBalls(World& w) {
    std::vector<Object*> out;
    for (const char* name : {"snowball(Clone)", "snowball"})
        for (Object* o : w.named(name))
            if (o->localScale().x == 0.7f) out.push_back(o);
    std::sort(out.begin(), out.end(), [](Object* a, Object* b) { return a->serial() < b->serial(); });
    return out;
}

// Stands in for the snowball's own behaviour: it names its ball and moves it every frame and
// physics step, as the real one does while a child drags it.
class SnowballStandIn : public Behaviour {
public:
    static constexpr const char* kClassName = "SnowballControl";
    const char* className() const override { return kClassName; }
    void start() override { object().setName("snowball"); }
    void update() override { ++frames; }
    void fixedUpdate() override { ++steps; }
    int frames = 0, steps = 0;
};

TEST(Monster, ATapOnTheCaveBringsItOutAndTheNextSendsItIn) {
    World w;
    lookAtTheCave(w);
    EXPECT_FALSE(control(w).looking()) << "starts in";
    EXPECT_EQ(eyesX(w), 0);
    tapCave(w);
    EXPECT_EQ(w.soundsPlayed("cave"), 1);
    EXPECT_TRUE(control(w).looking());
    w.runFor(1);
    EXPECT_LE(eyesX(w), -1.2f);
    EXPECT_GT(eyesX(w), -1.2f - 3 * World::kDt - 1e-4f) << "stops within one step past the bound";
    EXPECT_TRUE(faceShown(w));
    tapCave(w);
    EXPECT_FALSE(control(w).looking());
    EXPECT_FALSE(faceShown(w)) << "the face goes at once";
    w.runFor(1);
    EXPECT_GE(eyesX(w), 0.0f);
    EXPECT_EQ(w.soundsPlayed("cave"), 2);
}

TEST(Monster, EyesShineFromNightUntilMorningWithTwoSecondFades) {
    World w;
    const Sprite& shine = *w.find("/monster/eyes/shine")->sprite();
    // Frames counted from the one in which the hour turns; the shine takes its first step in it.
    auto framesUntil = [&](Hour hour, float opacity) {
        int frames = 0;
        while (w.hour() != hour && frames < 60 * 80) {
            EXPECT_NE(shine.color.a, opacity) << "not before " << hourName(hour);
            w.frame();
            ++frames;
        }
        frames = 1;
        while (shine.color.a != opacity && frames < 600) { w.frame(); ++frames; }
        return frames;
    };
    EXPECT_EQ(shine.color.a, 0) << "dark by day";
    EXPECT_NEAR(framesUntil(Hour::Night, 1), 120, 1) << "two seconds at 60 frames a second";
    EXPECT_NEAR(framesUntil(Hour::Morning, 0), 120, 1);
    EXPECT_EQ(shine.color, (Color{1, 1, 1, 0}));
}

TEST(Monster, ANutIsCaughtHeldASecondAndSpatOutEatenUpAndLeft) {
    World w;
    lookAtTheCave(w);
    tapCave(w);  // out: eating sends it in
    Object& tongue = *w.find("/monster/mouth/tongue");
    ASSERT_EQ(tongue.localPosition().x, 0) << "home";
    Object& nut = dropNut(w, {16, -6.5f, -5});
    ObjectRef ref = &nut;
    int frames = 0;
    while (nut.tag() == "nut" && frames < 120) { w.frame(); ++frames; }
    ASSERT_EQ(nut.tag(), "Untagged") << "caught";
    EXPECT_EQ(w.soundsPlayed("suck"), 1);
    EXPECT_FALSE(control(w).looking());
    EXPECT_EQ(nut.collider(), nullptr) << "its collider is gone";
    EXPECT_FALSE(nut.body()->simulated);
    // Pulled in along the world x, then held at the monster for one second.
    while (control(w).tongueBusy() && frames < 240) { w.frame(); ++frames; }
    const Vec3 home = monster(w).position();
    EXPECT_EQ(nut.position().x, home.x);
    EXPECT_EQ(nut.position().y, home.y);
    EXPECT_GE(tongue.localPosition().x, 0) << "home again";
    EXPECT_LE(tongue.localPosition().x, 15 * World::kDt) << "within one step of home";
    w.runFor(0.95);
    EXPECT_EQ(nut.position().x, home.x) << "still held";
    EXPECT_EQ(w.soundsPlayed("spit"), 0);
    EXPECT_TRUE(nut.find("nut_before")->activeSelf());
    w.runFor(0.1);
    EXPECT_EQ(w.soundsPlayed("spit"), 1);
    EXPECT_FALSE(nut.find("nut_before")->activeSelf()) << "shows its eaten look";
    EXPECT_TRUE(nut.body()->simulated);
    EXPECT_EQ(control(w).mealsUnderway(), 0);
    w.runFor(0.1);
    ASSERT_TRUE(ref.alive());
    EXPECT_LT(nut.position().x, home.x) << "to the left";
    EXPECT_GT(nut.position().y, home.y) << "and up";
}

struct RestingFood {
    const char* name;
    double dt;  // the frame time: at 15 frames a second the tongue moves a unit a frame
    float x;    // along the tongue's path, inside the trigger
    bool nut;   // or a small snowball, in winter
    friend void PrintTo(const RestingFood& c, std::ostream* os) { *os << c.name; }
};

class MonsterCatch : public ::testing::TestWithParam<RestingFood> {};

// The catch is tested along the whole way the tongue went in a frame, so a frame rate that moves
// the tip past the food between two frames still catches it.
TEST_P(MonsterCatch, FoodRestingOnTheTonguesPathIsCaughtAtTheFirstReachAtAnyFrameRate) {
    const RestingFood c = GetParam();
    World w;
    lookAtTheCave(w);
    if (!c.nut) tapSeason(w);
    ObjectRef food;
    if (c.nut) {
        // At rest on the ground; the catch circle and the nut span 0.67 across.
        food = &dropNut(w, {c.x, -6.76f, -5});
        food->setLocalScale({0.655f, 0.655f, 1});
    } else {
        food = &placeBall(w, 0.5f, c.x);
    }
    const Object& tongue = *w.find("/monster/mouth/tongue");
    // How far the tip is from the food it carries, in the frame of the catch.
    float gap = -1;
    for (int f = 0; f < int(8 / c.dt); ++f) {
        w.frame(c.dt);
        if (gap < 0 && food && !food->body()->simulated) gap = std::fabs(tongue.position().x - food->position().x);
    }
    ASSERT_GE(gap, 0) << "never caught";
    EXPECT_LT(gap, 0.4f) << "the tongue stopped at the food, not a frame's step past it: " << gap;
    EXPECT_EQ(w.soundsPlayed("suck"), 1) << "caught at the first reach";
    if (c.nut) {
        EXPECT_EQ(w.soundsPlayed("spit"), 1) << "eaten and spat out";
    } else {
        EXPECT_FALSE(food.alive()) << "swallowed";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MonsterCatch,
                         ::testing::Values(RestingFood{"NutNearAt60", 1.0 / 60, 18.7f, true},
                                           RestingFood{"NutFarAt60", 1.0 / 60, 14.3f, true},
                                           RestingFood{"NutAt30", 1.0 / 30, 16.5f, true},
                                           RestingFood{"NutNearAt15", 0.0667, 18.7f, true},
                                           RestingFood{"NutMiddleAt15", 0.0667, 16.5f, true},
                                           RestingFood{"NutMiddleFartherAt15", 0.0667, 15.5f, true},
                                           RestingFood{"NutFarAt15", 0.0667, 14.3f, true},
                                           RestingFood{"SmallBallAt15", 0.0667, 16.5f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Monster, ItGivesUpOnANutItKeepsMissingUntilTheNutComesInAgain) {
    World w;
    lookAtTheCave(w);
    // A log in the cave's mouth holds a nut inside the trigger, above where the tongue passes.
    Object& log = w.scene().create("log");
    log.setPosition({16.5f, -6.3f, -5});
    log.addCollider().size = {1, 0.2f};
    Object& nut = dropNut(w, {16.5f, -5.9f, -5});
    nut.setLocalScale({0.655f, 0.655f, 1});
    w.runFor(16);
    EXPECT_EQ(w.soundsPlayed("suck"), MonsterControl::kMissesBeforeGivingUp) << "a few tries, then left alone";
    EXPECT_EQ(nut.tag(), "nut");
    EXPECT_EQ(control(w).mealsUnderway(), 0);
    // Taken out of the trigger and put down on the tongue's path: a new chance.
    nut.setPosition({10, -6.5f, -5});
    w.frames(3);
    nut.setPosition({17.5f, -6.5f, -5});
    w.runFor(3);
    EXPECT_EQ(w.soundsPlayed("suck"), MonsterControl::kMissesBeforeGivingUp + 1);
    EXPECT_EQ(w.soundsPlayed("spit"), 1) << "caught and eaten";
}

TEST(Monster, FoodGoneDuringTheReachSendsTheTongueHomeEmpty) {
    World w;
    lookAtTheCave(w);
    Object& nut = dropNut(w, {14.5f, -6.5f, -5});
    while (control(w).mealsUnderway() == 0) w.frame();
    Object& tongue = *w.find("/monster/mouth/tongue");
    w.frame();
    ASSERT_LT(tongue.localPosition().x, 0) << "reaching";
    w.scene().destroy(nut);
    w.runFor(1.5);
    EXPECT_EQ(control(w).mealsUnderway(), 0);
    EXPECT_FALSE(control(w).tongueBusy());
    EXPECT_GE(tongue.localPosition().x, 0);
    EXPECT_EQ(w.soundsPlayed("spit"), 0);
}

TEST(Monster, ItNeverComesOutWhileEating) {
    World w;
    lookAtTheCave(w);
    dropNut(w, {16, -6.5f, -5});
    while (control(w).mealsUnderway() == 0) w.frame();
    for (int k = 0; k < 3; ++k) {
        tapCave(w);  // during the reach, the pull and the digesting second
        EXPECT_FALSE(control(w).looking());
        w.runFor(0.3);
    }
    EXPECT_EQ(w.soundsPlayed("cave"), 3) << "every tap still sounds";
    while (control(w).mealsUnderway() > 0) w.frame();
    tapCave(w);
    EXPECT_TRUE(control(w).looking());
}

struct BallCase { float diameter; int smallBalls; };

class MonsterSnowballs : public ::testing::TestWithParam<BallCase> {};

TEST_P(MonsterSnowballs, InWinterASwallowedBallComesOutAsTheSmallBallsItsAreaHoldsWhole) {
    const BallCase k = GetParam();
    World w;
    lookAtTheCave(w);
    tapSeason(w);
    ASSERT_EQ(w.season(), Season::Winter);
    ObjectRef ball = &placeBall(w, k.diameter);
    int frames = 0;
    while (ball && frames < 240) { w.frame(); ++frames; }
    ASSERT_FALSE(ball.alive()) << "swallowed";
    EXPECT_EQ(w.soundsPlayed("suck"), 1);
    EXPECT_TRUE(control(w).tongueBusy()) << "the tongue stays busy until the last small ball";
    w.runFor(0.95);
    EXPECT_TRUE(smallBalls(w).empty()) << "a second inside first";
    std::vector<uint64_t> madeAt;
    size_t seen = 0;
    for (int i = 0; i < 60 * 4 && control(w).tongueBusy(); ++i) {
        w.frame();
        auto balls = smallBalls(w);
        for (; seen < balls.size(); ++seen) madeAt.push_back(w.scene().frameCount());
    }
    EXPECT_FALSE(control(w).tongueBusy());
    EXPECT_EQ(control(w).mealsUnderway(), 0);
    ASSERT_EQ(int(madeAt.size()), k.smallBalls);
    EXPECT_EQ(w.soundsPlayed("spit"), k.smallBalls);
    for (Object* b : smallBalls(w)) EXPECT_EQ(b->localScale(), (Vec3{0.7f, 0.7f, 0.7f}));
    for (size_t i = 1; i < madeAt.size(); ++i) EXPECT_NEAR(double(madeAt[i] - madeAt[i - 1]), 6, 1) << "0.1 s apart";
    if (k.smallBalls > 0) {
        w.runFor(0.2);
        Object& first = *smallBalls(w).front();
        EXPECT_LT(first.position().x, monster(w).position().x) << "flies to the left";
    }
}

INSTANTIATE_TEST_SUITE_P(Diameters, MonsterSnowballs,
                         ::testing::Values(BallCase{0.5f, 0}, BallCase{0.7f, 1}, BallCase{1, 2}, BallCase{1.5f, 4},
                                           BallCase{2, 8}, BallCase{3, 18}),
                         [](const auto& info) {
                             return "Diameter" + std::to_string(int(info.param.diameter * 10)) + "Tenths";
                         });

// The small balls are snowballs too: they must fly out of the mouth, clear of the cave's rock and
// out of the trigger, before the tongue is free again, or the monster eats its own spit for ever.
TEST(Monster, SpatBallsFlyClearAndAreNotEatenAgain) {
    World w;
    lookAtTheCave(w);
    tapSeason(w);
    ObjectRef ball = &placeBall(w, 1);
    while (ball) w.frame();
    while (control(w).tongueBusy()) w.frame();
    ASSERT_EQ(w.soundsPlayed("spit"), 2);
    w.runFor(3);
    EXPECT_EQ(w.soundsPlayed("suck"), 1) << "the tongue went out once only";
    EXPECT_EQ(control(w).mealsUnderway(), 0);
    auto spat = smallBalls(w);
    ASSERT_EQ(spat.size(), 2u);
    const Object& trigger = monster(w);
    for (Object* b : spat) {
        EXPECT_TRUE(b->body()->simulated);
        EXPECT_LT(b->position().x, trigger.position().x - 6.5f) << "landed beyond the tongue's reach";
    }
}

TEST(Monster, ACaughtBallsOwnBehaviourIsSwitchedOffAndTheViewStopsFollowingIt) {
    World w;
    lookAtTheCave(w);
    tapSeason(w);  // snowballs melt in summer
    Object& ball = placeBall(w, 1);
    ball.setName("snowball(Clone)");  // its behaviour names it when it starts
    auto& own = static_cast<SnowballStandIn&>(ball.addBehaviour(std::make_unique<SnowballStandIn>()));
    ObjectRef ref = &ball;
    w.down({0.5f, 0.8f});  // a finger held in the sky, as while a child drags the ball
    w.frame();
    CameraControl::FOLLOW(ball);  // as the press on the ball does
    int frames = 0;
    while (ref && own.enabled() && frames < 120) {
        EXPECT_TRUE(w.cameraState().follow);
        w.frame();
        ++frames;
    }
    ASSERT_TRUE(ref.alive());
    EXPECT_FALSE(own.enabled()) << "caught";
    EXPECT_FALSE(w.cameraState().follow) << "edge scrolling ends with the catch";
    EXPECT_FALSE(ball.body()->simulated);
    const int f = own.frames, st = own.steps;
    EXPECT_GT(f, 0) << "it ran until it was caught";
    w.runFor(0.2);
    ASSERT_TRUE(ref.alive()) << "still being pulled in";
    EXPECT_EQ(own.frames, f);
    EXPECT_EQ(own.steps, st);
}

TEST(Monster, ABigBallIsSqueezedToTwoAsItIsPulledInItsBottomStaying) {
    World w;
    lookAtTheCave(w);
    tapSeason(w);
    // Far out, so that the tongue catches it near its full reach.
    Object& ball = placeBall(w, 3, 14.2f);
    ObjectRef ref = &ball;
    w.runFor(0.3);  // lands and settles
    float bottom = ball.position().y - ball.localScale().y / 2;
    float last = 3;
    bool squeezed = false;
    for (int i = 0; i < 120 && ref; ++i) {
        w.frame();
        if (!ref) break;
        if (ball.body()->simulated) {
            bottom = ball.position().y - ball.localScale().y / 2;
            continue;
        }
        const float d = ball.localScale().x;
        EXPECT_LE(d, last + 1e-5f);
        EXPECT_GE(d, 2.0f);
        EXPECT_NEAR(ball.position().y - d / 2, bottom, 1e-3f);
        squeezed |= d < 3;
        last = d;
    }
    EXPECT_TRUE(squeezed);
    EXPECT_EQ(last, 2.0f) << "diameter 2 with the tongue home";
    w.runFor(1 + 1.9);
    EXPECT_EQ(int(smallBalls(w).size()), 18) << "counted from its size when caught";
}

TEST(Monster, SummerDuringTheSpittingStopsIt) {
    World w;
    lookAtTheCave(w);
    tapSeason(w);
    ObjectRef ball = &placeBall(w, 3);
    while (ball) w.frame();
    w.runFor(1.05);
    ASSERT_FALSE(smallBalls(w).empty());
    tapSeason(w);  // black, summer, then clear again
    EXPECT_EQ(w.season(), Season::Summer);
    // Counted by their sound: summer also clears the balls already made.
    const int made = w.soundsPlayed("spit");
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 18);
    w.runFor(2);
    EXPECT_EQ(w.soundsPlayed("spit"), made) << "none after summer came";
    EXPECT_FALSE(control(w).tongueBusy()) << "the routine ended at the first test in summer";
}

TEST(Monster, WhileEatingASnowballOtherFoodInTheTriggerIsLeftAlone) {
    World w;
    lookAtTheCave(w);
    tapSeason(w);  // winter: the food here is snow, nuts are gone
    ObjectRef first = &placeBall(w, 1);
    while (first) w.frame();  // swallowed: the monster digests and spits, the tongue still busy
    ASSERT_TRUE(control(w).tongueBusy());
    ObjectRef second = &placeBall(w, 0.7f, 17.5f);
    while (control(w).tongueBusy()) {
        ASSERT_TRUE(second.alive());
        ASSERT_TRUE(second->body()->simulated) << "left alone while the tongue is busy";
        w.frame();
    }
    EXPECT_EQ(control(w).mealsUnderway(), 0);
    w.frame();
    EXPECT_TRUE(control(w).tongueBusy()) << "taken as soon as the tongue is free";
    w.runFor(1.5);
    EXPECT_FALSE(second.alive());
}

TEST(Monster, ASeasonChangeSendsItInOrOut) {
    struct Case { bool out; bool eating; bool outAfter; };
    for (Case k : {Case{true, false, false}, Case{false, false, true}, Case{false, true, false}}) {
        SCOPED_TRACE(::testing::Message() << "out " << k.out << " eating " << k.eating);
        World w;
        lookAtTheCave(w);
        if (k.out) tapCave(w);
        if (k.eating) {
            dropNut(w, {16, -6.5f, -5});
            while (control(w).mealsUnderway() == 0) w.frame();
        }
        ASSERT_EQ(control(w).looking(), k.out);
        w.dragWorld({w.find("/Main Camera/seasonButton")->position().xy()});
        while (w.season() == Season::Summer) w.frame();
        EXPECT_EQ(control(w).looking(), k.outAfter) << "told in the frame the season turns";
    }
}

}  // namespace
}  // namespace wl::test
