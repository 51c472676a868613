// Owls through frames and taps: the flight to a free cluster and the perch, a change of cluster
// on a tap, the way out in the morning or when the cluster goes, and the hat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "animals/OwlControl.h"
#include "platform/animator.h"
#include "support/woodland.h"
#include "support/world.h"
#include "time/HourControl.h"
#include "time/SeasonControl.h"

namespace wl::test {
namespace {

OwlControl& control(Object& owl) { return *owl.behaviour<OwlControl>(); }
bool flapping(Object& owl) { return owl.animator()->getBool("fly"); }
// Aimed 0.6 above the owl's position at this moment, so the same helper serves a perched owl and
// one in flight.
void tap(World& w, Object& owl) { w.dragWorld({owl.position().xy() + Vec2{0, 0.6f}}); }

// Runs until the owl perches (or a limit); returns the seconds it flew.
double untilPerched(World& w, Object& owl, double limit = 20) {
    double t = 0;
    // Returns 0 without running a frame when the owl is not on its way to a cluster. The limit
    // keeps a flight that does not end from hanging the test.
    while (control(owl).flying() && t < limit) { w.frame(); t += World::kDt; }
    return t;
}

TEST(Owl, FliesStraightToAFreeClusterAndPerchesOnIt) {
    World w;
    w.hour() = Hour::Night;
    Object& leaf = cluster(w.scene(), {-2, 2}, 1);
    Object& owl = clone(w.scene(), "owl", {-2, 11, -6});
    w.frame();
    EXPECT_EQ(control(owl).target(), &leaf);
    // The holder's name is the mark of a taken cluster: "leaf" when free, "LEAF" once an owl has
    // chosen it, already while that owl is still on its way.
    EXPECT_EQ(leaf.parent()->name(), "LEAF");
    EXPECT_TRUE(flapping(owl));
    EXPECT_EQ(owl.animator()->state(), "fly");
    EXPECT_EQ(w.soundsPlayed("fly"), 1);
    Vec3 stop = leaf.find("owl_stop")->position();
    float way = distance(stop.xy(), Vec2{-2, 11});
    double t = untilPerched(w, owl);
    EXPECT_NEAR(t, way / 2.5, 2 * World::kDt) << "2.5 units a second";
    EXPECT_EQ(owl.position(), stop);
    EXPECT_EQ(owl.parent(), &leaf);
    EXPECT_EQ(owl.localEuler(), (Vec3{0, 0, 0}));
    w.frame();
    EXPECT_FALSE(flapping(owl));
    EXPECT_EQ(owl.animator()->state(), "perch");
}

TEST(Owl, OnlyAFreeWholeTappableClusterIsChosenAndTwoOwlsNeverShareOne) {
    World w;
    // The scales 0.19 and 0.2 sit on either side of the smallest allowed: this cluster is passed
    // over, the one at x = 3 may be chosen.
    cluster(w.scene(), {-6, 2}, 0.19f);
    Object& bare = cluster(w.scene(), {-3, 2}, 1);
    Object& taken = cluster(w.scene(), {0, 2}, 1);
    taken.parent()->setName("LEAF");
    Object& smallest = cluster(w.scene(), {3, 2}, 0.2f);
    Object& fine = cluster(w.scene(), {6, 2}, 1);
    w.frame();
    // A cluster with its collider off cannot be tapped and counts as bare, whatever its size.
    bare.collider()->setEnabled(false);
    std::vector<Object*> owls;
    for (int i = 0; i < 3; ++i) owls.push_back(&clone(w.scene(), "owl", {0, 11, -6}));
    w.frame();
    std::vector<Object*> chosen;
    for (Object* o : owls) if (control(*o).target()) chosen.push_back(control(*o).target());
    ASSERT_EQ(chosen.size(), 2u) << "two free clusters for three owls";
    EXPECT_NE(chosen[0], chosen[1]);
    for (Object* c : chosen) EXPECT_TRUE(c == &smallest || c == &fine);
}

// Clusters at the tips of neighbouring trees lie close together: an owl on each would stand one
// in front of the other. Of a close pair only one takes an owl; one that finds no place clear of
// the others goes unseen and unheard.
TEST(Owl, TwoOwlsNeverPerchOneInFrontOfTheOther) {
    World w;
    w.hour() = Hour::Night;
    Object& left = cluster(w.scene(), {0, 2}, 1);
    // Only about 0.82 from the first (0.8 across, 0.2 up), less than the room two owls need,
    // though both clusters are free and big enough.
    Object& close = cluster(w.scene(), {0.8f, 2.2f}, 1);
    Object& apart = cluster(w.scene(), {5, 2}, 1);
    std::vector<ObjectRef> owls;
    for (int i = 0; i < 3; ++i) owls.push_back(&clone(w.scene(), "owl", {0, 11, -6}));
    w.frame();
    std::vector<Object*> chosen;
    for (ObjectRef& o : owls) if (control(*o.get()).target()) chosen.push_back(control(*o.get()).target());
    ASSERT_EQ(chosen.size(), 2u);
    // The first two clusters exclude each other, so two owls with a place means that one of them
    // has the far cluster.
    EXPECT_TRUE(std::count(chosen.begin(), chosen.end(), &apart) == 1);
    EXPECT_TRUE(chosen[0] == &left || chosen[0] == &close || chosen[1] == &left || chosen[1] == &close);
    Vec2 a = chosen[0]->find("owl_stop")->position().xy(), b = chosen[1]->find("owl_stop")->position().xy();
    EXPECT_GE(distance(a, b), 2 * OwlControl::kRoom);
    w.frame();
    EXPECT_EQ(w.soundsPlayed("fly"), 2) << "the third went without a sound";
    // The third owl has been destroyed by now, and its ref must go before the loops below
    // dereference what is left.
    std::erase_if(owls, [](const ObjectRef& o) { return !o.alive(); });
    ASSERT_EQ(owls.size(), 2u) << "the third is gone";

    // A tap sends a perched owl only where it stands clear of the others too.
    for (ObjectRef& o : owls) if (control(*o.get()).target() == &apart) untilPerched(w, *o.get());
    // About 0.67 from the far cluster (0.6 across, 0.3 up): free itself, but too close to the owl
    // perched there.
    Object& nearTheOther = cluster(w.scene(), {5.6f, 2.3f}, 1);
    Object& free = cluster(w.scene(), {-5, 3}, 1);
    w.frame();
    Object* onApart = nullptr;
    for (ObjectRef& o : owls) if (control(*o.get()).target() == &apart) onApart = o.get();
    ASSERT_NE(onApart, nullptr);
    for (ObjectRef& o : owls)
        if (o.get() != onApart) {
            std::set<Object*> went;
            // One tap shows a single choice, so the targets of eight taps are gathered. Letting
            // the owl perch first makes each of them a tap on a perched owl.
            for (int taps = 0; taps < 8; ++taps) {
                untilPerched(w, *o.get());
                tap(w, *o.get());
                w.frame();
                went.insert(control(*o.get()).target());
            }
            EXPECT_FALSE(went.count(&nearTheOther)) << "never next to the owl on the far cluster";
            EXPECT_TRUE(went.count(&free)) << "the free cluster away from it is one it goes to";
        }
}

// A cluster placed straight into the woodland has no holder to be marked by: no owl chooses it.
TEST(Owl, AClusterWithoutAHolderIsNeverChosen) {
    World w;
    w.hour() = Hour::Night;
    Object& loose = clone(w.scene(), "leaf", {-4, 2, -5});
    Object& held = cluster(w.scene(), {4, 2}, 1);
    std::vector<Object*> owls;
    for (int i = 0; i < 3; ++i) owls.push_back(&clone(w.scene(), "owl", {0, 11, -6}));
    // After a single frame the owls that found nothing still exist, so the plain pointers can be
    // used; one more frame would remove them.
    w.frame();
    EXPECT_EQ(control(*owls[0]).target(), &held);
    for (Object* owl : owls) EXPECT_NE(control(*owl).target(), &loose);
    EXPECT_TRUE(control(*owls[1]).escaping()) << "no free cluster left for the others";
}

TEST(Owl, ATapSendsAPerchedOwlToAnotherFreeCluster) {
    World w;
    Object& a = cluster(w.scene(), {-3, 2}, 1);
    Object& b = cluster(w.scene(), {4, 3}, 1);
    Object& owl = clone(w.scene(), "owl", {0, 11, -6});
    w.frame();
    untilPerched(w, owl);
    // Either cluster may have been chosen, so the test takes the owl's choice and derives the
    // other from it.
    Object* first = control(owl).target();
    Object* second = first == &a ? &b : &a;
    tap(w, owl);
    w.frame();
    w.frame();
    EXPECT_EQ(control(owl).target(), second);
    // The change swaps both marks: the old holder gets its free name back, so its cluster can be
    // chosen again, and the new one is taken.
    EXPECT_EQ(first->parent()->name(), "leaf");
    EXPECT_EQ(second->parent()->name(), "LEAF");
    EXPECT_EQ(owl.parent(), nullptr);
    EXPECT_EQ(owl.euler(), (Vec3{0, 0, 0}));
    EXPECT_TRUE(control(owl).flying());
    EXPECT_EQ(w.soundsPlayed("fly"), 2);
    Vec3 from = owl.position();
    w.frame();
    EXPECT_NEAR(distance(owl.position().xy(), from.xy()), 2.5f * World::kDt, 1e-4);
    untilPerched(w, owl);
    EXPECT_EQ(owl.parent(), second);
}

TEST(Owl, ATapWithNoOtherFreeClusterChangesNothing) {
    World w;
    Object& only = cluster(w.scene(), {-3, 2}, 1);
    Object& owl = clone(w.scene(), "owl", {0, 11, -6});
    w.frame();
    untilPerched(w, owl);
    tap(w, owl);
    w.runFor(0.2);
    EXPECT_EQ(control(owl).target(), &only);
    EXPECT_EQ(owl.parent(), &only);
    // The one sound is from the flight in. The owl's own cluster does not count as another place
    // to go, so the tap starts no flight.
    EXPECT_EQ(w.soundsPlayed("fly"), 1) << "no sound";
}

TEST(Owl, ATapInMidFlightTurnsItToAnotherCluster) {
    World w;
    cluster(w.scene(), {-3, 2}, 1);
    cluster(w.scene(), {4, 3}, 1);
    Object& owl = clone(w.scene(), "owl", {0, 11, -6});
    w.frame();
    // One second at 2.5 units a second covers 2.5 of the roughly nine units to either cluster, so
    // the tap catches the owl in flight.
    w.runFor(1);
    Object* first = control(owl).target();
    tap(w, owl);
    w.runFor(0.1);
    EXPECT_NE(control(owl).target(), first);
    untilPerched(w, owl);
    EXPECT_EQ(owl.parent(), control(owl).target());
}

TEST(Owl, InTheMorningEveryOwlFliesBackOutAndIsGone) {
    World w;
    w.hour() = Hour::Night;
    cluster(w.scene(), {-3, 2}, 1);
    cluster(w.scene(), {4, 3}, 1);
    Object& perched = clone(w.scene(), "owl", {-1, 11, -6});
    w.frame();
    untilPerched(w, perched);
    // Made only after the first has perched, so that morning finds one owl sitting and one in the
    // air.
    Object& flying = clone(w.scene(), "owl", {5, 11, -6});
    w.runFor(0.5);
    ASSERT_TRUE(control(flying).flying());
    ObjectRef a = &perched, b = &flying;
    const int sounds = w.soundsPlayed("fly");
    w.hour() = Hour::Morning;
    w.frame();
    for (Object* o : {&perched, &flying}) {
        EXPECT_TRUE(control(*o).escaping());
        // flying() covers only the way to a cluster. An owl on its way out moves too, but
        // untilPerched() would not wait for it.
        EXPECT_FALSE(control(*o).flying());
        EXPECT_FALSE(o->collider()->enabled()) << "no longer tapped";
        EXPECT_TRUE(flapping(*o));
        EXPECT_EQ(o->parent(), nullptr);
    }
    EXPECT_EQ(w.soundsPlayed("fly"), sounds + 2);
    EXPECT_TRUE(w.named("LEAF").empty()) << "both clusters free again";
    Vec3 from = perched.position();
    w.frame();
    Vec3 step = perched.position() - from;
    EXPECT_NEAR(std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z), 4 * World::kDt, 1e-4)
        << "4 units a second, in a straight line in x, y and z";
    w.runFor(4);
    EXPECT_FALSE(a.alive());
    EXPECT_FALSE(b.alive());
}

TEST(Owl, AClusterShakenBareOrFelledSendsItsOwlAway) {
    for (bool felled : {false, true}) {
        SCOPED_TRACE(felled ? "felled" : "shaken bare");
        World w;
        Object& trunk = segment(w.scene(), {0, -2}, 0, 0.5f, 4);
        // Hung under the trunk's own parent, so that trunk and cluster are one tree: the body
        // added to that parent later makes both fall.
        Object& leaf = cluster(w.scene(), {0, 2}, 1, trunk.parent());
        Object& owl = clone(w.scene(), "owl", {0, 11, -6});
        ObjectRef ref = &owl;
        w.frame();
        untilPerched(w, owl);
        ASSERT_EQ(owl.parent(), &leaf);
        if (felled) {
            // Felling switches the tree's box and polygon colliders off, then it falls.
            trunk.collider()->setEnabled(false);
            leaf.collider()->setEnabled(false);
            trunk.parent()->addBody();
        } else {
            w.season() = Season::Winter;
            w.frame();
            // In winter a press on the cluster itself shakes it bare; for the owl this must end
            // the same way as felling.
            w.dragWorld({leaf.position().xy() + Vec2{0.4f, -0.3f}});
        }
        w.runFor(0.1);
        EXPECT_TRUE(control(owl).escaping());
        EXPECT_EQ(owl.parent(), nullptr) << "off the cluster, so it does not fall with it";
        w.runFor(5);
        EXPECT_FALSE(ref.alive());
    }
}

TEST(Owl, AnOwlThatFindsNoFreeClusterGoesAtOnce) {
    World w;
    w.hour() = Hour::Night;
    Object& owl = clone(w.scene(), "owl", {0, 11, -6});
    ObjectRef ref = &owl;
    w.frame();
    EXPECT_EQ(control(owl).target(), nullptr);
    // The first frame looks for a cluster in vain, the second removes the owl.
    w.frame();
    EXPECT_FALSE(ref.alive()) << "it never came into view";
}

TEST(Owl, WearsItsHatInWinterOnly) {
    World w;
    // Without a free cluster the owl would be gone within two frames, and the hat referred to
    // below with it.
    cluster(w.scene(), {-3, 2}, 1);
    Object& owl = clone(w.scene(), "owl", {0, 11, -6});
    Sprite& hat = *owl.find("owl_body/santahat")->sprite();
    w.frame();
    EXPECT_FALSE(hat.shown);
    w.season() = Season::Winter;
    w.frame();
    EXPECT_TRUE(hat.shown);
    w.season() = Season::Summer;
    w.frame();
    EXPECT_FALSE(hat.shown);
}

}  // namespace
}  // namespace wl::test
