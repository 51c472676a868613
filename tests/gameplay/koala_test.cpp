// Koalas through frames and taps: a tap's answer, the move to a free upright segment in view
// (called by the koala's own animation, or directly), the hat, and a felled segment.
#include <gtest/gtest.h>

#include "animals/KoalaControl.h"
#include "platform/animator.h"
#include "support/woodland.h"
#include "support/world.h"
#include "time/SeasonControl.h"

namespace wl::test {
namespace {

// A koala placed on a segment as the arrival places one.
Object& koalaOn(World& w, Object& piece) {
    // The name lives on the segment's parent: "TREE" marks it as held by an animal, "tree" as
    // free. Without the rename another koala could choose this segment.
    Object& holder = *piece.parent();
    holder.setName("TREE");
    Object& k = w.scene().instantiate(*w.scene().resources().findTemplate("koala"));
    k.setParent(&holder, true);
    // Half the segment's length puts the koala at its middle: a length of 2 gives y = 1. Position
    // and turn are set after the parent because both are local to it.
    k.setLocalPosition({0, piece.localScale().y * 0.5f, 1});
    // A segment turned by less than 180 degrees gets -90, any other 90, the same rule the move
    // test below expects of the koala itself.
    k.setLocalEuler({0, 0, piece.euler().z < 180 ? -90.0f : 90.0f});
    return k;
}

Sprite& hat(Object& koala) { return *koala.find("koala_body/santahat")->sprite(); }

// Members are initialised in the order they are declared, and each one uses those above it, so
// they must not be reordered. The frame in the constructor then lets the koala start before a test
// touches it.
struct KoalaWorld {
    World w;
    Object& home = segment(w.scene(), {-6, 0}, 0, 0.5f, 2);
    Object& koala = koalaOn(w, home);
    KoalaControl& control = *koala.behaviour<KoalaControl>();
    KoalaWorld() { w.frame(); }
    Object* holder() { return koala.parent(); }
};

TEST(Koala, EveryTapAnswersWithTouchAndItsSoundAndGrowsNothing) {
    KoalaWorld k;
    const int pieces = k.w.scene().countActiveByTag("tree");
    for (int tap = 1; tap <= 3; ++tap) {
        // A drag with a single point is a tap.
        k.w.dragWorld({k.koala.position().xy()});
        k.w.frame();
        EXPECT_EQ(k.koala.animator()->state(), "touch");
        EXPECT_EQ(k.w.soundsPlayed("koala"), tap);
        k.w.runFor(0.2);
    }
    EXPECT_EQ(k.w.scene().countActiveByTag("tree"), pieces) << "the tap is the koala's, not the trunk's behind it";
    EXPECT_EQ(k.holder(), k.home.parent()) << "a tap never moves it";
}

TEST(Koala, MoveTreeTakesOnlyAFreeNearUprightSegmentInView) {
    struct Case { const char* what; float thickness; float r; Vec2 viewport; bool moves; };
    // Both thickness limits, 0.3 and 0.9, are allowed. The lean must stay under 30 degrees from
    // the vertical, either way up, so 30, 150, 210 and 330 themselves are refused. In view, the
    // left edge counts as inside while the right and top edges do not.
    const Case cases[] = {
        {"thickness 0.3", 0.3f, 0, {0.5f, 0.5f}, true},
        {"thickness 0.9", 0.9f, 0, {0.5f, 0.5f}, true},
        {"thickness 0.29", 0.29f, 0, {0.5f, 0.5f}, false},
        {"thickness 0.91", 0.91f, 0, {0.5f, 0.5f}, false},
        {"r 30", 0.5f, 30, {0.5f, 0.5f}, false},
        {"r 29.9", 0.5f, 29.9f, {0.5f, 0.5f}, true},
        {"r 150", 0.5f, 150, {0.5f, 0.5f}, false},
        {"r 150.1", 0.5f, 150.1f, {0.5f, 0.5f}, true},
        {"r 180", 0.5f, 180, {0.5f, 0.5f}, true},
        {"r 210", 0.5f, 210, {0.5f, 0.5f}, false},
        {"r 330", 0.5f, 330, {0.5f, 0.5f}, false},
        {"r 330.1", 0.5f, 330.1f, {0.5f, 0.5f}, true},
        {"left edge", 0.5f, 0, {0, 0.5f}, true},
        {"bottom edge", 0.5f, 0, {0.5f, 0}, false},  // world y -10: in the undergrowth
        {"right edge", 0.5f, 0, {1, 0.5f}, false},
        {"top edge", 0.5f, 0, {0.5f, 1}, false},
        {"out of view", 0.5f, 0, {1.2f, 0.5f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KoalaWorld k;
        Vec2 at = k.w.scene().camera().viewportToWorld(c.viewport);
        Object& there = segment(k.w.scene(), at, c.r, c.thickness, 3);
        // Equality has to be exact here: the edge cases depend on x being 0 or 1, and a rounding
        // error could move the base to the other side of the limit.
        ASSERT_EQ(k.w.worldToViewport(there.position().xy()).x, c.viewport.x) << "the base lies exactly there";
        k.w.frame();
        k.control.MoveTree();
        EXPECT_EQ(k.holder() == there.parent(), c.moves);
        // A move swaps the names: the old holder becomes free as the new one is taken. If the
        // koala stays, both keep what they had.
        EXPECT_EQ(k.home.parent()->name(), c.moves ? "tree" : "TREE");
        EXPECT_EQ(there.parent()->name(), c.moves ? "TREE" : "tree");
        // The animator shows its new state only once a frame has run.
        k.w.frame();
        EXPECT_EQ(k.koala.animator()->state(), "touch") << "also when it stays";
    }
}

// The height limit is strict: a base at -4 is refused and one at -3.99 accepted, though both are
// in view.
TEST(Koala, AtWorldYMinusFourASegmentIsNoPlaceToGo) {
    for (float y : {-4.0f, -3.99f}) {
        SCOPED_TRACE(y);
        KoalaWorld k;
        Object& there = segment(k.w.scene(), {2, y}, 0, 0.5f, 2);
        k.w.frame();
        k.control.MoveTree();
        EXPECT_EQ(k.holder() == there.parent(), y > -4);
    }
}

TEST(Koala, AfterAMoveItSitsHalfwayAlongTurnedByTheNewSegment) {
    struct Case { float r; float turn; };
    // 180 is the turning point and belongs to the upper half, so it gives 90, while 170 still
    // gives -90.
    for (Case c : {Case{10, -90}, Case{350, 90}, Case{170, -90}, Case{190, 90}, Case{180, 90}}) {
        SCOPED_TRACE(c.r);
        KoalaWorld k;
        Object& there = segment(k.w.scene(), {3, 0}, c.r, 0.5f, 3);
        k.w.frame();
        k.control.MoveTree();
        ASSERT_EQ(k.holder(), there.parent());
        // The segment is 3 long, so halfway is 1.5. The depth becomes 0, where koalaOn had set 1.
        EXPECT_EQ(k.koala.localPosition(), (Vec3{0, 1.5f, 0}));
        EXPECT_FLOAT_EQ(k.koala.localEuler().z, c.turn);
        // Its body stays head up in the world, on either side and on a leaning trunk.
        float up = k.koala.find("koala_body")->euler().z;
        // An angle a hair below zero reads as nearly 360, so both ends of the circle count as
        // upright.
        EXPECT_TRUE(up < 1e-3f || up > 360 - 1e-3f) << up;
    }
}

// A koala placed straight into the woodland has no segment to leave, and a branch piece with no
// holder is no place to go: the move takes the one free segment there is.
TEST(Koala, WithoutAHolderOfItsOwnItStillMovesAndNeverOntoAPieceWithoutOne) {
    World w;
    Object& loose = w.scene().instantiate(*w.scene().resources().findTemplate("branch"), {-3, 0, 0}, {0, 0, 0});
    loose.setLocalScale({0.5f, 2, 1});
    Object& free = segment(w.scene(), {3, 0}, 0, 0.5f, 2);
    Object& koala = clone(w.scene(), "koala", {-6, 0, 1});
    w.frame();
    koala.behaviour<KoalaControl>()->MoveTree();
    EXPECT_EQ(koala.parent(), free.parent());
    EXPECT_EQ(free.parent()->name(), "TREE");
}

TEST(Koala, NeverMovesOntoASegmentAnotherAnimalHolds) {
    KoalaWorld k;
    Object& taken = segment(k.w.scene(), {3, 0}, 0, 0.5f, 2);
    Object& other = koalaOn(k.w, taken);
    k.w.frame();
    // The only other segment is held, so none of the ten calls has anywhere to go.
    for (int i = 0; i < 10; ++i) k.control.MoveTree();
    EXPECT_EQ(k.holder(), k.home.parent());
    EXPECT_EQ(other.parent(), taken.parent());
    // Both holders keep the taken name, the koala's own included: a search that finds nothing must
    // not free the home segment.
    EXPECT_EQ(k.w.named("TREE").size(), 2u);
    EXPECT_TRUE(k.w.named("tree").empty()) << "nothing renamed";
}

// Two free segments: one beside another koala, whose head it would be on, and one well away. Each
// move, whatever the random choice, takes the one clear of the other koala.
TEST(Koala, MoveTreeKeepsAKoalasRoomFromEveryOtherAnimal) {
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        World w(1280, 720, seed);
        Object& home = segment(w.scene(), {-6, 0}, 0, 0.5f, 2);
        Object& koala = koalaOn(w, home);
        Object& neighbour = koalaOn(w, segment(w.scene(), {3, 0}, 0, 0.5f, 2));
        Object& beside = segment(w.scene(), {3, 1.3f}, 0, 0.5f, 2);   // its seat 1.3 above the neighbour's
        Object& clear = segment(w.scene(), {8, 0}, 0, 0.5f, 2);
        ASSERT_LT(distance(beside.transformPoint({0, 0.5f}), neighbour.position().xy()), 2 * KoalaControl::kRoom);
        w.frame();
        koala.behaviour<KoalaControl>()->MoveTree();
        EXPECT_EQ(koala.parent(), clear.parent());
        EXPECT_EQ(beside.parent()->name(), "tree");
    }
}

TEST(Koala, LeftAloneItHopsToAFreeSegmentByItselfButATapKeepsItPut) {
    KoalaWorld k;
    Object& free = segment(k.w.scene(), {3, 0}, 0, 0.5f, 2);
    // Tapped now and then, it stays: each tap starts its doze over.
    for (int i = 0; i < 4; ++i) {
        // The four waits add up to 32 s, twice the 16 s that are enough for a hop below. Only the
        // taps between them can account for its staying.
        k.w.runFor(8);
        k.w.dragWorld({k.koala.position().xy()});
    }
    EXPECT_EQ(k.holder(), k.home.parent());
    // Left alone, it dozes, crouches and hops.
    k.w.runFor(16);
    EXPECT_EQ(k.holder(), free.parent());
    EXPECT_EQ(free.parent()->name(), "TREE");
    EXPECT_EQ(k.home.parent()->name(), "tree");
}

TEST(Koala, ATapInTheMiddleOfItsHopCallsItOff) {
    KoalaWorld k;
    // A free segment must be there, or the koala would stay at home for want of a place and the
    // test would prove nothing about the tap.
    segment(k.w.scene(), {3, 0}, 0, 0.5f, 2);
    while (k.koala.animator()->state() != "hop") k.w.frame();
    k.w.dragWorld({k.koala.position().xy()});
    // One second is long enough for the answer to the tap to finish and the idle state to return.
    k.w.runFor(1);
    EXPECT_EQ(k.holder(), k.home.parent());
    EXPECT_EQ(k.koala.animator()->state(), "idle") << "and it dozes on";
}

TEST(Koala, WearsItsHatInWinterOnly) {
    KoalaWorld k;
    EXPECT_FALSE(hat(k.koala).shown) << "none at first in summer";
    k.w.season() = Season::Winter;
    k.w.frame();
    EXPECT_TRUE(hat(k.koala).shown);
    k.w.season() = Season::Summer;
    k.w.frame();
    EXPECT_FALSE(hat(k.koala).shown);
    k.w.season() = Season::Winter;
    k.w.frame();
    EXPECT_TRUE(hat(k.koala).shown);
    // A koala that comes in winter puts its hat on at once.
    Object& late = koalaOn(k.w, segment(k.w.scene(), {3, 0}, 0, 0.5f, 2));
    EXPECT_FALSE(hat(late).shown);
    k.w.frame();
    EXPECT_TRUE(hat(late).shown);
}

TEST(Koala, GoesWithAFelledSegmentAndTheArrivalGoesOnCounting) {
    World w;
    w.frame();
    // Twelve upright segments, 1.5 apart from x = -8 to 8.5, give the arrival plenty of places.
    for (int i = 0; i < 12; ++i) segment(w.scene(), {-8.0f + 1.5f * i, 0}, 0);
    w.runFor(5.05);
    auto koalas = w.scene().findActiveByTag("koala");
    ASSERT_EQ(koalas.size(), 1u);
    // The koala hangs under the segment's holder, so destroying the holder takes the koala with
    // it.
    Object* holder = koalas[0]->parent();
    // Felled: off the tree and gone, with everything under it.
    holder->setParent(nullptr, true);
    w.scene().destroy(*holder);
    w.frame();
    EXPECT_EQ(w.scene().countActiveByTag("koala"), 0);
    // Another five seconds bring the next arrival, which shows that the loss of the first koala
    // did not stop the count.
    w.runFor(5);
    EXPECT_EQ(w.scene().countActiveByTag("koala"), 1) << "11 upright segments still hold one";
}

}  // namespace
}  // namespace wl::test
