// Sloths through frames and taps: the creep along the segment and back, stopping and going on
// taps, the hat, and a felled segment.
#include <gtest/gtest.h>

#include "animals/SlothControl.h"
#include "platform/animator.h"
#include "support/woodland.h"
#include "support/world.h"
#include "time/SeasonControl.h"

namespace wl::test {
namespace {

// A sloth on a segment of length 4 pointing left (r 90) or right (r 270), placed as the arrival
// places one.
struct SlothWorld {
    World w;
    Object& piece;
    Object& sloth;
    SlothControl& control;
    // The members are built in declaration order, so w must stay first: the segment and the sloth
    // are made in its scene.
    explicit SlothWorld(float r, double dt = World::kDt)
        : piece(segment(w.scene(), {0, 0}, r, 0.5f, 4)),
          sloth(w.scene().instantiate(*w.scene().resources().findTemplate("sloth"))),
          control(*sloth.behaviour<SlothControl>()) {
        piece.parent()->setName("TREE");
        // Parented before it is placed, since the position is local to the segment's holder: y 2
        // is halfway along the length of 4.
        sloth.setParent(piece.parent(), true);
        sloth.setLocalPosition({0, 2, -1});
        sloth.setLocalEuler({0, 0, r < 180 ? -90.0f : 90.0f});
        // Set before the first frame, so that the very first step already heads for the tip; left
        // alone, the flag is false and the sloth starts towards the base.
        if (r < 180) control.gotoend = true;
        w.frame(dt);
    }
    float y() const { return sloth.localPosition().y; }
    float heading() const { return sloth.localScale().x; }
    // The body is looked up at each tap because the sloth creeps on between taps.
    void tap() { w.dragWorld({sloth.find("sloth_body")->position().xy()}); w.frame(); }
};

// Runs until the heading changes; returns the seconds it took.
double untilTurn(SlothWorld& s, double dt = World::kDt) {
    float from = s.heading();
    double t = 0;
    // The cap ends the loop for a sloth that never turns; the longest leg expected here is 40
    // seconds, so 100 fails the caller's check instead of hanging.
    while (s.heading() == from && t < 100) {
        s.w.frame(dt);
        t += dt;
    }
    return t;
}

TEST(Sloth, GoingToTheEndFirstItCreepsToTheTipThenBackToTheBaseAndOff) {
    for (double dt : {1.0 / 60, 1.0 / 25}) {
        SCOPED_TRACE(dt);
        SlothWorld s(90, dt);
        EXPECT_FLOAT_EQ(s.control.wayEnd(), 4);
        EXPECT_EQ(s.heading(), 1);
        EXPECT_NEAR(untilTurn(s, dt), 20, 0.1) << "0.1 a second at any frame rate";
        // The last step may overshoot the tip by up to 0.1 * dt, which is 0.004 at 25 frames a
        // second.
        EXPECT_NEAR(s.y(), 4, 0.1f * dt + 1e-4);
        EXPECT_EQ(s.sloth.localScale(), (Vec3{-1, 1, 1}));
        // The way back is the whole length: 4 units at 0.1 a second take 40 seconds, against 20
        // for the first half.
        EXPECT_NEAR(untilTurn(s, dt), 40, 0.1);
        EXPECT_LE(s.y(), 0) << "turned on the frame after the step that passed the base";
        EXPECT_EQ(s.sloth.localScale(), (Vec3{1, 1, 1}));
        float y = s.y();
        s.w.frame(dt);
        EXPECT_GT(s.y(), y) << "and off again";
    }
}

TEST(Sloth, GoingBackFirstItCreepsToTheBaseThenToTheTip) {
    SlothWorld s(270);
    EXPECT_FALSE(s.control.gotoend);
    EXPECT_NEAR(untilTurn(s), 20, 0.1);
    // Turning, it takes its first step back in the same frame.
    EXPECT_NEAR(s.y(), 0, 0.1 / 60 + 1e-5);
    EXPECT_NEAR(untilTurn(s), 40, 0.1);
    EXPECT_GE(s.y(), 4);
}

TEST(Sloth, ATapStopsItWhereItIsAndTheNextSetsItGoingTheWayItFaces) {
    SlothWorld s(90);
    s.w.runFor(5);
    s.tap();
    EXPECT_FALSE(s.control.moving());
    EXPECT_TRUE(s.sloth.animator()->getBool("action"));
    EXPECT_EQ(s.w.soundsPlayed("sloth"), 1);
    // Read after the tap's own frames, so the stop is already in force and the exact comparison
    // below holds.
    float y = s.y();
    s.w.runFor(3);
    EXPECT_EQ(s.y(), y) << "hangs still";
    EXPECT_EQ(s.sloth.animator()->state(), "action");
    s.tap();
    EXPECT_TRUE(s.control.moving());
    EXPECT_FALSE(s.sloth.animator()->getBool("action"));
    EXPECT_EQ(s.w.soundsPlayed("sloth"), 2);
    s.w.runFor(1);
    EXPECT_GT(s.y(), y);
    EXPECT_EQ(s.sloth.animator()->state(), "move");
}

TEST(Sloth, StoppedOnItsWayBackAndSetGoingItKeepsGoingBack) {
    SlothWorld s(90);
    untilTurn(s);
    // Five seconds back from the tip bring it to about 3.5, so the 2 seconds after the taps, 0.2
    // units, reach neither end and cause no turn.
    s.w.runFor(5);
    s.tap();
    float y = s.y();
    s.tap();
    s.w.runFor(2);
    EXPECT_EQ(s.heading(), -1);
    EXPECT_LT(s.y(), y);
}

TEST(Sloth, WearsItsHatInWinterOnly) {
    SlothWorld s(90);
    Sprite& hat = *s.sloth.find("sloth_body/santahat")->sprite();
    EXPECT_FALSE(hat.shown);
    s.w.season() = Season::Winter;
    s.w.frame();
    EXPECT_TRUE(hat.shown);
    s.tap();  // stopping it leaves the hat alone
    // The sloth is still stopped here, so this also shows that the hat follows the season while it
    // hangs still.
    s.w.season() = Season::Summer;
    s.w.frame();
    EXPECT_FALSE(hat.shown);
}

TEST(Sloth, GoesWithAFelledSegment) {
    SlothWorld s(90);
    s.w.runFor(1);
    // The holder is the parent of both the segment and the sloth, so destroying it takes the sloth
    // along.
    Object& holder = *s.piece.parent();
    holder.setParent(nullptr, true);
    s.w.scene().destroy(holder);
    s.w.runFor(1);
    // Counted by tag, because s.sloth refers to a destroyed object by now.
    EXPECT_EQ(s.w.scene().countActiveByTag("sloth"), 0);
}

}  // namespace
}  // namespace wl::test
