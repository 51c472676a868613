// Growing trees: drags from the ground and from segments, driven through frames with a scripted pointer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "app/CameraControl.h"
#include "platform/physics.h"
#include "support/world.h"
#include "trees/CreateTree.h"

namespace wl::test {
namespace {

struct Segment {
    Object* holder;
    Object* corner;
    Object* branch;
};

// The segments in creation order: holders named "tree" with their corner and branch pieces.
std::vector<Segment> segments(World& w) {
    std::vector<Segment> out;
    for (Object* h : w.named("tree")) {
        Segment s{h, nullptr, nullptr};
        for (Object* c : h->children()) {
            if (c->name() == "corner(Clone)") s.corner = c;
            if (c->name() == "branch(Clone)") s.branch = c;
        }
        out.push_back(s);
    }
    return out;
}

std::vector<Object*> leafClusters(World& w) { return w.scene().findActiveByTag("leaf"); }

// Drags along world points, one frame per point.
void dragWorld(World& w, const std::vector<Vec2>& points) { w.dragWorld(points); }

std::vector<Vec2> line(Vec2 from, Vec2 step, int n) {
    std::vector<Vec2> out{from};
    for (int i = 1; i <= n; ++i) out.push_back(from + step * float(i));
    return out;
}

// A press in the ground, a drag up to near the top of the screen, then along it to the right: a
// trunk of 25 segments, the last ten level.
std::vector<Segment> growTallTrunkTurningRight(World& w) {
    std::vector<Vec2> path = line({-15, -8.5f}, {0, 1.0625f}, 16);
    auto across = line(path.back(), {1.125f, 0}, 10);
    path.insert(path.end(), across.begin() + 1, across.end());
    dragWorld(w, path);
    return segments(w);
}

TEST(TreeGrowing, DragFromTheGroundGrowsATaperingTrunk) {
    World w;
    w.frame();
    auto segs = growTallTrunkTurningRight(w);
    ASSERT_GE(segs.size(), 21u);
    float expected = 1;
    for (size_t i = 0; i < segs.size(); ++i) {
        SCOPED_TRACE(i);
        float t = std::max(expected, 0.2f);
        ASSERT_TRUE(segs[i].corner && segs[i].branch);
        EXPECT_FLOAT_EQ(segs[i].branch->localScale().x, t);
        EXPECT_FLOAT_EQ(segs[i].corner->localScale().x, t);
        EXPECT_FLOAT_EQ(segs[i].corner->localScale().y, t);
        EXPECT_EQ(segs[i].branch->tag(), "tree");
        EXPECT_EQ(segs[i].branch->layer(), 11);
        EXPECT_EQ(segs[i].holder->position().z, 0);
        expected *= 0.9f;
    }
    EXPECT_GT(segs[15].branch->localScale().x, 0.2f) << "0.9 to the 15th is the last above 0.2";
    EXPECT_FLOAT_EQ(segs[16].branch->localScale().x, 0.2f);
    EXPECT_NEAR(segs[1].holder->euler().z, 0, 1e-3) << "drawn straight up";
    EXPECT_NEAR(segs[20].holder->euler().z, 270, 1e-3) << "drawn to the right";
    // Each holder hangs under the one before; the first under the ground's parent.
    EXPECT_EQ(segs[0].holder->parent(), w.find("/Field"));
    for (size_t i = 1; i < segs.size(); ++i) EXPECT_EQ(segs[i].holder->parent(), segs[i - 1].holder);
    // One leaf cluster on the tip, upright, at twice the thickness the next segment would have had.
    auto leaves = leafClusters(w);
    ASSERT_EQ(leaves.size(), 1u);
    Object* holder = leaves[0]->parent();
    EXPECT_EQ(holder->name(), "leaf");
    EXPECT_EQ(holder->parent(), segs.back().holder);
    EXPECT_FLOAT_EQ(holder->position().z, -5);
    EXPECT_FLOAT_EQ(leaves[0]->localScale().x, 0.36f);
    EXPECT_NEAR(leaves[0]->euler().z, 0, 1e-3);
}

// A joint disc is shown only where a joint shows: at a bend, at the foot of each drag (a trunk's
// in the ground, a branch's on its trunk), and where the thinnest segments no longer taper (one is
// then wider than the tip it grows from). Going straight on, or nearly, the tip's bark covers it.
TEST(TreeGrowing, JointDiscsOnlyWhereAJointShows) {
    struct Case { const char* what; float bend; bool shown; };
    for (Case c : {Case{"straight on", 0, false}, Case{"a bend of 4 degrees", 4, false},
                   Case{"a bend of 6 degrees", 6, true}, Case{"a bend of 30 degrees", 30, true},
                   Case{"a bend of 30 degrees the other way", -30, true}}) {
        SCOPED_TRACE(c.what);
        World w;
        w.frame();
        // Up from the ground, straight on for a second segment, then turning by the bend at each
        // further one.
        std::vector<Vec2> path{{-4, -8.5f}, {-4, -7.2f}};
        float heading = 90;
        for (int i = 0; i < 5; ++i) {
            if (i >= 2) heading += c.bend;
            path.push_back(path.back() + Vec2{std::cos(heading * kDegToRad), std::sin(heading * kDegToRad)} * 1.3f);
        }
        dragWorld(w, path);
        auto segs = segments(w);
        ASSERT_EQ(segs.size(), 5u);
        EXPECT_TRUE(segs[0].corner->sprite()->shown) << "the foot of the trunk";
        EXPECT_FALSE(segs[1].corner->sprite()->shown) << "straight on from the first";
        for (size_t i = 2; i < segs.size(); ++i) EXPECT_EQ(segs[i].corner->sprite()->shown, c.shown) << i;
        // A branch from the middle of the trunk: its foot shows its joint.
        dragWorld(w, line(segs[2].branch->transformPoint({0, 0.5f}), {1.2f, 0.3f}, 3));
        auto all = segments(w);
        ASSERT_EQ(all.size(), 8u);
        EXPECT_TRUE(all[5].corner->sprite()->shown) << "the foot of the branch";
        EXPECT_FALSE(all[6].corner->sprite()->shown);
    }
    // Past the sixteenth segment of a drag the segments keep the thinnest thickness and no longer
    // taper: each is wider than the tip below it, and shows its joint.
    World w;
    w.frame();
    auto segs = growTallTrunkTurningRight(w);
    ASSERT_GE(segs.size(), 21u);
    EXPECT_FALSE(segs[14].corner->sprite()->shown) << "0.9 to the 14th, straight on from a tip as wide";
    EXPECT_TRUE(segs[15].corner->sprite()->shown) << "turning to the right";
    EXPECT_TRUE(segs[16].corner->sprite()->shown) << "0.2, on a tip of 0.9 to the 16th";
    EXPECT_TRUE(segs[18].corner->sprite()->shown) << "0.2 on 0.18";
}

TEST(TreeGrowing, FirstSegmentWaitsUntilTheFingerLeavesTheGroundSurface) {
    World w;
    w.frame();
    // Press deep in the ground and crawl up through it: nothing grows while under y = -7.
    dragWorld(w, {{0, -9.8f}, {0, -8.6f}, {0, -7.4f}, {0, -6.2f}});
    auto segs = segments(w);
    ASSERT_EQ(segs.size(), 1u);
    Vec3 base = segs[0].holder->position();
    EXPECT_FLOAT_EQ(base.x, 0);
    EXPECT_NEAR(base.y, -7.4f, 1e-4) << "starts from the last point over the ground";
    EXPECT_FLOAT_EQ(segs[0].branch->localScale().x, 1);
    EXPECT_NEAR(segs[0].branch->localScale().y, 1.2f, 1e-4);
}

TEST(TreeGrowing, ATapOrAShortDragLeavesNothing) {
    World w;
    w.frame();
    dragWorld(w, {{0, -8}});
    dragWorld(w, {{0, -6}, {0.5f, -5.5f}, {0.2f, -5.3f}});
    EXPECT_TRUE(segments(w).empty());
    EXPECT_TRUE(leafClusters(w).empty());
    auto* ct = w.find("/GameSystem")->behaviour<CreateTree>();
    EXPECT_FALSE(ct->dragging());
}

TEST(TreeGrowing, AMoveOfExactlyOneUnitMakesASegment) {
    World w;
    w.frame();
    dragWorld(w, {{0, -7.5f}, {0, -6.5f}});
    ASSERT_EQ(segments(w).size(), 1u);
    EXPECT_FLOAT_EQ(segments(w)[0].branch->localScale().y, 1);
}

TEST(TreeGrowing, APressInAnEdgeStripGrowsNothing) {
    World w;
    w.frame();
    std::vector<Vec2> vp{{0.97f, 0.12f}};
    for (int i = 1; i <= 8; ++i) vp.push_back({0.97f - 0.06f * float(i), 0.12f + 0.08f * float(i)});
    w.drag(vp);
    EXPECT_TRUE(segments(w).empty());
}

TEST(TreeGrowing, TriggerFlagFollowsTheSegmentsDirection) {
    struct Case { const char* name; Vec2 step; bool trigger; float rotation; };
    for (Case c : {Case{"up", {0, 1.5f}, true, 0}, Case{"right", {1.5f, 0}, false, 270},
                   Case{"left", {-1.5f, 0}, false, 90}, Case{"down", {0, -1.5f}, true, 180},
                   Case{"steep right", {1.0f, 1.2f}, true, 320.19443f}}) {
        SCOPED_TRACE(c.name);
        World w;
        w.frame();
        // A trunk first, then, pressing on it, a branch of three segments in the direction.
        dragWorld(w, line({0, -7.5f}, {0, 1.5f}, 4));
        size_t trunk = segments(w).size();
        std::vector<Vec2> pts = line({0, -3.0f}, c.step, 3);
        w.drag([&] { std::vector<Vec2> v; for (Vec2 p : pts) v.push_back(w.worldToViewport(p)); return v; }());
        auto segs = segments(w);
        ASSERT_EQ(segs.size(), trunk + 3);
        for (size_t i = trunk; i + 1 < segs.size(); ++i) {
            EXPECT_EQ(segs[i].branch->collider()->trigger(), c.trigger) << "segment " << i;
            EXPECT_NEAR(segs[i].holder->euler().z, c.rotation, 1e-2);
        }
        EXPECT_TRUE(segs.back().branch->collider()->trigger()) << "the leaf's segment becomes a trigger";
    }
}

TEST(TreeGrowing, ABranchStartsOnTheTrunksCentreLineAtThePressHeight) {
    World w;
    w.frame();
    dragWorld(w, {{0, -7.5f}, {0, -6.0f}, {0, -4.0f}});  // trunk: segment 0 from -7.5, length 1.5, t 1
    auto trunk = segments(w);
    ASSERT_EQ(trunk.size(), 2u);
    Object* second = trunk[1].holder;  // from (0, -6) up to (0, -4), thickness 0.9
    ASSERT_FLOAT_EQ(second->position().y, -6.0f);
    // Press on its right side, level with y = -5.2, then drag out to the right.
    dragWorld(w, {{0.3f, -5.2f}, {2.0f, -5.2f}});
    auto segs = segments(w);
    ASSERT_EQ(segs.size(), 3u);
    Object* branch = segs[2].holder;
    EXPECT_EQ(branch->parent(), second);
    EXPECT_NEAR(branch->localPosition().x, 0, 1e-5) << "on the centre line";
    EXPECT_NEAR(branch->localPosition().y, 0.8f, 1e-4) << "at the press's height along the trunk";
    EXPECT_FLOAT_EQ(segs[2].branch->localScale().x, 0.81f);
    EXPECT_NEAR(segs[2].branch->localScale().y, 2.0f, 1e-4) << "length measured from the moved base";
}

TEST(TreeGrowing, ABranchBaseIsClampedToThePressedSegment) {
    World w;
    w.frame();
    dragWorld(w, {{0, -7.5f}, {0, -6.0f}, {0, -4.0f}});
    Object* first = segments(w)[0].holder;  // from (0, -7.5) to (0, -6)
    // Press on it just above the ground, dip into the ground (the base follows the finger there),
    // then out to the side: the base would lie below the segment's own base, so it is clamped.
    dragWorld(w, {{0.25f, -6.75f}, {0.25f, -8.0f}, {2.0f, -6.5f}});
    auto segs = segments(w);
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[2].holder->parent(), first);
    EXPECT_EQ(segs[2].holder->localPosition(), (Vec3{0, 0, 0}));
    EXPECT_FLOAT_EQ(segs[2].branch->localScale().x, 0.9f);
}

TEST(TreeGrowing, NoLeafOverAColliderAtDepthTenOrMore) {
    World w;
    Object& wall = w.scene().create("backdrop");
    wall.setPosition({0, 0, 12});
    wall.addCollider().size = {4, 4};
    w.frame();
    dragWorld(w, {{0, -7.5f}, {0, -5.5f}, {0, -3.5f}, {0, -1.0f}});  // the tip ends inside the backdrop
    auto segs = segments(w);
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_TRUE(leafClusters(w).empty());
    EXPECT_TRUE(segs.back().branch->collider()->trigger()) << "keeps the template's flag";
    // A horizontal last segment stays solid when no leaf comes.
    dragWorld(w, {{5, -7.5f}, {5, -5.5f}, {7, -5.5f}, {7, -5.5f}});
    EXPECT_EQ(leafClusters(w).size(), 1u);
}

TEST(TreeGrowing, SidewaysBranchLeafStandsUpright) {
    World w;
    w.frame();
    dragWorld(w, {{0, -7.5f}, {0, -6.0f}});
    EXPECT_FLOAT_EQ(leafClusters(w)[0]->localScale().x, 1.8f);
    dragWorld(w, {{0.2f, -6.8f}, {2.0f, -6.8f}});
    auto leaves = leafClusters(w);
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_NEAR(leaves[1]->euler().z, 0, 1e-3);
    EXPECT_NEAR(leaves[1]->parent()->euler().z, 0, 1e-3);
}

TEST(TreeGrowing, PressOnNothingIsIgnored) {
    World w;
    w.frame();
    // Up in the sky there is no collider under the finger.
    dragWorld(w, {{0, 5}, {0, 7}, {0, 9}});
    EXPECT_TRUE(segments(w).empty());
    EXPECT_FALSE(w.cameraState().follow);
}

TEST(TreeGrowing, EachSegmentRestartsTheGrowingSound) {
    World w;
    w.frame();
    dragWorld(w, line({0, -7.5f}, {0, 1.2f}, 5));
    size_t n = segments(w).size();
    EXPECT_EQ(w.soundsPlayed("treenew"), int(n));
    int stops = 0;
    for (auto& c : w.backend().calls) stops += c.what == "stop" ? 1 : 0;
    EXPECT_EQ(stops, int(n) - 1) << "each restart cuts the one before";
}

}  // namespace
}  // namespace wl::test
