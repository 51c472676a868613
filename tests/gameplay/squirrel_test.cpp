// Squirrels through frames and taps: the walk to the nearest nut, eating it, rolling when
// tapped, leaving when no nut is left, and winter.
#include <gtest/gtest.h>

#include <algorithm>

#include "animals/SquirrelControl.h"
#include "platform/animator.h"
#include "platform/parts.h"
#include "support/woodland.h"
#include "support/world.h"
#include "time/SeasonControl.h"

namespace wl::test {
namespace {

constexpr float kWalkY = -7.5f;

// Puts a squirrel at ground height; the tests vary just its x.
Object& squirrelAt(World& w, float x) { return clone(w.scene(), "squirrel", {x, kWalkY, -6}); }
SquirrelControl& control(Object& s) { return *s.behaviour<SquirrelControl>(); }
float action(Object& s) { return s.animator()->getFloat("action"); }
// Presses a single point 0.6 above the squirrel's own position, worked out from where it stands at
// the moment of the call.
void tap(World& w, Object& s) { w.dragWorld({s.position().xy() + Vec2{0, 0.6f}}); }

// A nut held still high above the ground, where no squirrel reaches it: a target only.
Object& nutAloft(World& w, float x) {
    // With its body not simulated the nut stays at y 4, so its distance to a squirrel changes by
    // the squirrel's walk alone.
    Object& n = nutAt(w.scene(), {x, 4});
    n.body()->simulated = false;
    return n;
}

// A nut lying on the ground.
Object& nutOnGround(World& w, float x) { return nutAt(w.scene(), {x, -6.6f}); }

TEST(Squirrel, WithNoNutItWalksRightAndIsGoneAtTheEnd) {
    World w;
    Object& s = squirrelAt(w, 28);
    // The ref tells when the squirrel is gone; the plain reference s must not be used after that,
    // so the loop goes through ref.
    ObjectRef ref = &s;
    w.frame();
    // Taken while the squirrel still exists, since the expected time below needs it after the
    // squirrel has gone.
    float speed = control(s).walkingSpeed();
    EXPECT_GE(speed, 1);
    EXPECT_LE(speed, 1.5f);
    double t = 0;
    // The five second cap ends the loop if the squirrel does not leave, and the checks below then
    // fail.
    while (ref && t < 5) {
        EXPECT_EQ(ref->localScale().x, -1) << "facing right";
        w.frame();
        t += World::kDt;
    }
    EXPECT_FALSE(ref.alive());
    // From x 28 to the end at 30 is 2 units: 2 s at speed 1, about 1.33 s at speed 1.5. Two frames
    // of slack allow for whole steps.
    EXPECT_NEAR(t, 2 / speed, 2 * World::kDt);
    EXPECT_GE(t, 1.3);
    EXPECT_LE(t, 2.0 + World::kDt);
}

TEST(Squirrel, ItTurnsOnlyForANutMoreThanOneUnitBehindIt) {
    struct Case { float nutX; bool right; };
    // The squirrel starts at 5 heading right. A nut at 4.2 is 0.8 behind it and does not turn it;
    // one at 3.5 is 1.5 behind and does.
    for (Case c : {Case{5.5f, true}, Case{4.2f, true}, Case{6.5f, true}, Case{3.5f, false}}) {
        SCOPED_TRACE(c.nutX);
        World w;
        Object& s = squirrelAt(w, 5);
        w.frame();  // no nut: it heads right
        ASSERT_TRUE(control(s).walkingRight());
        Object& nut = nutAloft(w, c.nutX);
        w.frame();  // the search
        EXPECT_EQ(control(s).target(), &nut);
        // The target is checked after one frame and the turn after another, so the two steps need
        // not fall in the same frame.
        w.frame();
        EXPECT_EQ(control(s).walkingRight(), c.right);
        EXPECT_EQ(s.localScale().x, c.right ? -1 : 1);
    }
}

TEST(Squirrel, ItKeepsTheNutItChoseOfEquallyNearOnesTheFirst) {
    World w;
    Object& s = squirrelAt(w, 0);
    // Both nuts lie 3 units from the squirrel's start at 0, so the one made first is expected to
    // win.
    Object& first = nutAloft(w, 3);
    nutAloft(w, -3);
    w.frame();
    w.frame();
    EXPECT_EQ(control(s).target(), &first);
    nutAloft(w, 0.5f);  // nearer, but later
    w.runFor(0.5);
    EXPECT_EQ(control(s).target(), &first);
}

TEST(Squirrel, ItWalksToTheNearestNutEatsItFiveSecondsAndLetsItGo) {
    World w;
    Object& s = squirrelAt(w, 8);
    // From 8 this nut is 12 units away and the next one 5. The farther is made first, so choosing
    // by order of making would fail here.
    Object& far = nutOnGround(w, -4);
    Object& near = nutOnGround(w, 3);
    w.runFor(0.5);
    EXPECT_EQ(control(s).target(), &near);
    double t = 0;
    while (!control(s).eating() && t < 10) { w.frame(); t += World::kDt; }
    ASSERT_TRUE(control(s).eating());
    // The animator's "action" is 1 while eating, 2 while rolling and 0 while walking.
    EXPECT_EQ(action(s), 1);
    // Without the "nut" tag it no longer counts as a target, for this squirrel or for others.
    EXPECT_EQ(near.tag(), "Untagged");
    EXPECT_EQ(near.parent(), &s);
    EXPECT_EQ(near.localPosition(), (Vec3{-0.4f, 0.3f, 0}));
    EXPECT_EQ(near.collider(), nullptr);
    EXPECT_FALSE(near.body()->simulated);
    EXPECT_EQ(far.tag(), "nut");
    float x = s.position().x;
    // 4.9 s and then 0.15 s more make 5.05 s, so the two checks stand on either side of the five
    // second meal.
    w.runFor(4.9);
    EXPECT_TRUE(control(s).eating());
    EXPECT_EQ(s.position().x, x) << "it stands still while it eats";
    // Noted while the nut is still the squirrel's child, to compare with where it is after the
    // release.
    Vec3 held = near.position();
    w.runFor(0.15);
    EXPECT_FALSE(control(s).eating());
    EXPECT_EQ(action(s), 0);
    EXPECT_EQ(near.parent(), nullptr);
    EXPECT_FALSE(near.find("nut_before")->activeSelf());
    EXPECT_TRUE(near.body()->simulated);
    EXPECT_NEAR(near.position().x, held.x, 0.05f) << "let go at the squirrel's side";
    // Still untagged after the release, so the squirrel does not choose the eaten nut again and
    // turns to the far one.
    EXPECT_EQ(near.tag(), "Untagged");
    w.frame();
    EXPECT_EQ(control(s).target(), &far) << "and it goes for the next";
}

TEST(Squirrel, ANutTakenOrRemovedBeforeItGetsThereSendsItToTheNext) {
    World w;
    Object& s = squirrelAt(w, 8);
    // From 8 the nuts are 10, 3 and 8 units away, so the expected order is near, other, far,
    // whatever order they are made in.
    Object& far = nutOnGround(w, -2);
    Object& near = nutOnGround(w, 5);
    Object& other = nutOnGround(w, 0);
    w.runFor(0.3);
    ASSERT_EQ(control(s).target(), &near);
    near.setTag("Untagged");  // as another eater takes it
    w.frame();
    EXPECT_EQ(control(s).target(), &other);
    w.scene().destroy(other);  // as a nut falls out of the scene
    // Two frames are given after the removal, where the change of tag above needed one.
    w.frame();
    w.frame();
    EXPECT_EQ(control(s).target(), &far);
}

TEST(Squirrel, WhenNoNutIsLeftItWalksOffToTheRight) {
    World w;
    Object& s = squirrelAt(w, 4);
    ObjectRef ref = &s;
    nutOnGround(w, 2);
    // The nut is 2 units away, at most 2 s of walking, so at 4 s the five second meal is still
    // going on. The 5.2 s that follow run past its end even for the slowest squirrel.
    w.runFor(4);
    ASSERT_TRUE(control(s).eating());
    w.runFor(5.2);
    EXPECT_TRUE(control(s).walkingRight());
    // From about x 2 to 30 is 28 units, 28 s at the slowest speed of 1.
    w.runFor(30);
    EXPECT_FALSE(ref.alive()) << "gone at x 30";
}

TEST(Squirrel, ATapWhileWalkingRollsItFastForHalfASecond) {
    World w;
    Object& s = squirrelAt(w, 10);
    w.frame();
    tap(w, s);
    w.frame();
    w.frame();
    EXPECT_EQ(action(s), 2);
    EXPECT_EQ(s.animator()->state(), "roll");
    EXPECT_EQ(w.soundsPlayed("roll"), 1);
    // Measured over one frame in the middle of the roll, so the step is 7 units a second times the
    // frame time.
    float x = s.position().x;
    w.frame();
    EXPECT_NEAR(s.position().x - x, 7 * World::kDt, 1e-4) << "7 units a second";
    w.runFor(0.5);
    EXPECT_EQ(action(s), 0);
    // Measured again once the roll is over: the step must be back to this squirrel's own walking
    // speed.
    x = s.position().x;
    w.frame();
    EXPECT_NEAR(s.position().x - x, control(s).walkingSpeed() * World::kDt, 1e-4);
}

TEST(Squirrel, ATapWhileRollingOrEatingDoesNothing) {
    World w;
    Object& s = squirrelAt(w, 4);
    tap(w, s);
    w.runFor(0.1);
    ASSERT_EQ(w.soundsPlayed("roll"), 1);
    tap(w, s);
    w.runFor(0.1);
    EXPECT_EQ(w.soundsPlayed("roll"), 1) << "already rolling";
    // A second is longer than the half second roll, so the squirrel walks again before the nut is
    // laid.
    w.runFor(1);
    nutOnGround(w, s.position().x - 1);
    while (!control(s).eating()) w.frame();
    tap(w, s);
    w.runFor(0.2);
    EXPECT_EQ(w.soundsPlayed("roll"), 1) << "eating";
    EXPECT_EQ(action(s), 1);
}

TEST(Squirrel, ARollIntoANutEndsInEating) {
    World w;
    Object& s = squirrelAt(w, 6);
    // The nut is 2 units away and a roll of half a second at 7 units a second covers 3.5, so the
    // squirrel meets it while still rolling.
    nutOnGround(w, 4);
    w.frame();
    w.frame();
    tap(w, s);
    // Longer than the roll's half second, so the moment the roll would end has passed while the
    // squirrel eats.
    w.runFor(0.6);
    EXPECT_TRUE(control(s).eating());
    EXPECT_EQ(action(s), 1) << "the roll's end leaves it eating";
}

TEST(Squirrel, ANutThatArrivesWhileItEatsIsLeftAlone) {
    World w;
    Object& s = squirrelAt(w, 4);
    nutOnGround(w, 3);
    w.runFor(1.5);
    ASSERT_TRUE(control(s).eating());
    // Dropped from y -5 right above the eater. The two runs of 1.5 s end at 3 s, well inside the
    // five second meal.
    Object& second = nutAt(w.scene(), {s.position().x, -5});
    w.runFor(1.5);
    EXPECT_EQ(second.tag(), "nut");
    EXPECT_NE(second.parent(), &s);
}

TEST(Squirrel, ATargetLeftOfMinusTenStopsItAtMinusTen) {
    World w;
    Object& s = squirrelAt(w, -8);
    nutAloft(w, -14);
    // From -8 to the stop at -10 is 2 units, at most 2 s, so the squirrel has arrived; the further
    // second shows that it stays.
    w.runFor(3);
    EXPECT_EQ(s.position().x, -10);
    w.runFor(1);
    EXPECT_EQ(s.position().x, -10);
}

TEST(Squirrel, WinterSendsEverySquirrelAwayAlsoOneThatEats) {
    World w;
    Object& eater = squirrelAt(w, 4);
    Object& walker = squirrelAt(w, 15);
    ObjectRef a = &eater, b = &walker;
    nutOnGround(w, 3);
    w.runFor(1.5);
    ASSERT_TRUE(control(eater).eating());
    // The held nut is taken as the last child, before winter comes, because the eater cannot be
    // asked once it is gone.
    ObjectRef held = eater.children().back();
    w.season() = Season::Winter;
    w.frame();
    EXPECT_FALSE(a.alive());
    EXPECT_FALSE(b.alive());
    EXPECT_FALSE(held.alive()) << "with the nut it held";
}

TEST(Squirrel, TwoSquirrelsGoForDifferentNuts) {
    World w;
    Object& first = squirrelAt(w, 5);
    Object& second = squirrelAt(w, 6);
    // The nut at -2 is the nearest for both squirrels: 7 units against 9 from x 5, and 8 against
    // 10 from x 6. The second gets the farther one because the first already goes for the near
    // one.
    Object& near = nutAloft(w, -2);
    Object& far = nutAloft(w, -4);
    w.frame();
    w.frame();
    EXPECT_EQ(control(first).target(), &near);
    EXPECT_EQ(control(second).target(), &far) << "the nearest one no other squirrel goes for";
}

// Three squirrels come for a heap of nuts on the ground. Side by side they never stand or walk
// the same way within two squirrels' rooms; only passing each other, walking opposite ways, do
// they come nearer.
TEST(Squirrel, SquirrelsOnTheGroundNeverOverlap) {
    World w;
    std::vector<Object*> squirrels{&squirrelAt(w, 9), &squirrelAt(w, 11), &squirrelAt(w, 13)};
    // Eight nuts from x 0 to 1.75, a quarter of a unit apart, so that all three squirrels crowd
    // into the same narrow place.
    for (int i = 0; i < 8; ++i) nutOnGround(w, 0.25f * float(i));
    for (int frame = 0; frame < 60 * 60; ++frame) {
        w.frame();
        std::vector<Object*> here;
        for (Object* s : squirrels) if (ObjectRef(s).alive()) here.push_back(s);
        for (size_t i = 0; i < here.size(); ++i)
            for (size_t j = i + 1; j < here.size(); ++j) {
                const float apart = std::abs(here[i]->position().x - here[j]->position().x);
                // Pairs at least two rooms apart are fine whatever they do; the 1e-4 absorbs
                // rounding when they stand at exactly that distance.
                if (apart >= 2 * SquirrelControl::kRoom - 1e-4f) continue;
                SquirrelControl &a = control(*here[i]), &b = control(*here[j]);
                // An eater stands still, so a pair with one in it does not count as passing,
                // however close the two are.
                const bool passing = !a.eating() && !b.eating() && a.walkingRight() != b.walkingRight();
                ASSERT_TRUE(passing) << "at frame " << frame << ": " << here[i]->position().x << " and "
                                     << here[j]->position().x;
            }
    }
    EXPECT_EQ(w.scene().countActiveByTag("nut"), 0) << "and all the nuts were eaten";
}

TEST(Squirrel, SpeedsDifferBetweenSquirrels) {
    World w;
    std::vector<float> speeds;
    for (int i = 0; i < 8; ++i) squirrelAt(w, 20);
    w.frame();
    for (Object* s : w.scene().findActiveByTag("squirrel")) {
        float v = control(*s).walkingSpeed();
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 1.5f);
        speeds.push_back(v);
    }
    // Sorting puts the slowest first and the fastest last, so one differing pair among the eight
    // is enough.
    std::sort(speeds.begin(), speeds.end());
    EXPECT_LT(speeds.front(), speeds.back());
}

}  // namespace
}  // namespace wl::test
