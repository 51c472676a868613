// The axe: set by a tap on a tree, taken back by the next press, and felling the segment it is
// set on when that press lands on the axe. Driven through frames with a scripted pointer.
#include <gtest/gtest.h>

#include <cmath>

#include "app/CameraControl.h"
#include "platform/physics.h"
#include "support/world.h"
#include "animals/KoalaControl.h"
#include "trees/AxControl.h"
#include "trees/CreateAnimal.h"
#include "trees/CreateTree.h"

namespace wl::test {
namespace {

struct Segment {
    Object* holder = nullptr;
    Object* corner = nullptr;
    Object* branch = nullptr;
};

Segment segmentOf(Object* holder) {
    Segment s{holder};
    for (Object* c : holder->children()) {
        if (c->name() == "corner(Clone)") s.corner = c;
        if (c->name() == "branch(Clone)") s.branch = c;
    }
    return s;
}

std::vector<Segment> segments(World& w) {
    std::vector<Segment> out;
    for (Object* h : w.named("tree")) out.push_back(segmentOf(h));
    return out;
}

// The axe's scene, with a trunk of six upright segments from the ground at x, each a unit and a bit.
struct Woodland {
    World w;
    Object* ax = nullptr;
    AxControl* axe = nullptr;

    explicit Woodland(float trunkX = 2) {
        w.frame();
        ax = w.find("/ax");
        axe = ax->behaviour<AxControl>();
        std::vector<Vec2> path;
        for (int i = 0; i <= 14; ++i) path.push_back({trunkX, -8.5f + 0.75f * float(i)});
        w.dragWorld(path);
    }
    Camera& cam() { return w.scene().camera(); }
    void press(Vec2 world) {
        w.scene().input().queuePointer({RawPointer::Down, cam().worldToScreen(world)});
        w.frame();
    }
    void release(Vec2 world) {
        w.scene().input().queuePointer({RawPointer::Up, cam().worldToScreen(world)});
        w.frame();
    }
    void tap(Vec2 world) {
        press(world);
        release(world);
    }
    // A point on the axe's head, well inside its collider, wherever the axe stands.
    Vec2 onTheAxe() { return ax->position().xy() + Vec2{1.2f, 0}; }
};

// A point in the middle of a segment's branch piece.
Vec2 middleOf(const Segment& s) { return s.branch->transformPoint({0, 0.5f}); }

TEST(Axe, RestsInFrontOfTheTreesInsideThePlayAreaAndAwayFromTheBottomCorners) {
    for (auto [wide, high] : {std::pair{1280, 720}, std::pair{2400, 1080}, std::pair{1024, 768}}) {
        World w(wide, high);
        w.frame();
        Object* ax = w.find("/ax");
        ASSERT_NE(ax, nullptr);
        ASSERT_NE(ax->behaviour<AxControl>(), nullptr);
        EXPECT_LT(ax->position().z, -5) << "in front of segments (z 0) and leaf holders (z -5)";
        ASSERT_NE(ax->collider(), nullptr);
        // Both ends of the picture inside the play area at the start, and not in a bottom corner.
        for (Vec2 end : {ax->position().xy(), ax->position().xy() + Vec2{1.75f, 0}}) {
            Vec2 v = w.worldToViewport(end);
            EXPECT_TRUE(w.cameraState().rect.contains(v)) << wide << "x" << high << ": " << v.x;
            EXPECT_TRUE(v.x > 0.25f && v.x < 0.75f) << "well away from the bottom corners: " << v.x;
            EXPECT_GT(v.y, 0.1f);
        }
        // A press on it finds the axe, not what stands behind it.
        Collider* c = w.scene().physics().queryPoint(ax->position().xy() + Vec2{1.2f, 0});
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(w.scene().physics().ownerOf(c), ax);
    }
}

struct Release {
    float distance;
    bool sets;
};

class AxeRelease : public ::testing::TestWithParam<Release> {};

TEST_P(AxeRelease, OnlyATapSetsTheAxe) {
    Woodland f;
    auto segs = segments(f.w);
    ASSERT_GE(segs.size(), 5u);
    Vec3 rest = f.ax->position();
    Vec2 at = middleOf(segs[2]);
    f.press(at);
    // Sideways, so a drag of a unit or more grows a branch rather than sliding along the trunk.
    f.release(at + Vec2{GetParam().distance, 0});
    EXPECT_EQ(f.axe->isSet(), GetParam().sets);
    if (GetParam().sets) {
        EXPECT_LT(distance(f.ax->position().xy(), at), 0.01f) << "at the tap point";
        EXPECT_EQ(f.ax->position().z, rest.z);
        EXPECT_EQ(f.axe->tree(), ObjectRef(segs[2].holder));
        EXPECT_EQ(f.w.soundsPlayed("ax"), 1);
    } else {
        EXPECT_EQ(f.ax->position(), rest);
        EXPECT_EQ(f.w.soundsPlayed("ax"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AxeRelease,
                         ::testing::Values(Release{0, true}, Release{0.99f, true}, Release{1.0f, false},
                                           Release{2.5f, false}));

TEST(Axe, DraggingABranchOutOfATrunkDoesNotSetIt) {
    Woodland f;
    auto segs = segments(f.w);
    Vec2 from = middleOf(segs[3]);
    f.w.dragWorld({from, from + Vec2{0.8f, 0.2f}, from + Vec2{1.6f, 0.4f}, from + Vec2{2.4f, 0.6f}});
    EXPECT_GT(segments(f.w).size(), segs.size()) << "the drag grew a branch";
    EXPECT_FALSE(f.axe->isSet());
    EXPECT_EQ(f.ax->position(), f.axe->restingPlace());
}

TEST(Axe, TheSetSegmentWigglesByOneDegreeFiveTimesASecond) {
    Woodland f;
    Segment s = segments(f.w)[2];
    float before = s.holder->euler().z;
    f.tap(middleOf(s));
    std::vector<float> seen;
    for (int i = 0; i < 60; ++i) {
        f.w.frame();
        seen.push_back(s.holder->euler().z);
    }
    int turns = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
        float a = std::remainder(seen[i] - before, 360.0f);
        EXPECT_TRUE(std::abs(a) < 1e-3f || std::abs(a - 1) < 1e-3f) << a;
        if (std::abs(seen[i] - seen[i - 1]) > 0.5f) ++turns;
    }
    EXPECT_GE(turns, 9);  // a change every 0.1 s over a second
    EXPECT_LE(turns, 10);
}

TEST(Axe, APressElsewhereOnlyTakesItBackAndStraightensTheSegment) {
    Woodland f;
    auto segs = segments(f.w);
    Segment s = segs[2];
    float upright = s.holder->euler().z;
    f.tap(middleOf(s));
    while (std::abs(std::remainder(s.holder->euler().z - upright, 360.0f)) < 0.5f) f.w.frame();  // caught mid-wiggle
    f.press({-12, 4});  // the sky
    EXPECT_FALSE(f.axe->isSet());
    EXPECT_EQ(f.ax->position(), f.axe->restingPlace());
    EXPECT_NEAR(s.holder->euler().z, upright, 1e-4f);
    f.release({-12, 4});
    f.w.runFor(1);
    EXPECT_NEAR(s.holder->euler().z, upright, 1e-4f) << "the wiggle stopped";
    EXPECT_EQ(segments(f.w).size(), segs.size());
    for (const Segment& x : segs) {
        EXPECT_EQ(x.holder->body(), nullptr);
        EXPECT_TRUE(x.branch->collider()->enabled());
    }
    EXPECT_EQ(f.w.soundsPlayed("treecut"), 0);
}

TEST(Axe, APressOnTheAxeFellsThatSegmentAndEverythingAboveIt) {
    Woodland f;
    auto segs = segments(f.w);
    ASSERT_GE(segs.size(), 5u);
    auto leaves = f.w.scene().findActiveByTag("leaf");
    ASSERT_EQ(leaves.size(), 1u);
    const size_t cut = 2;
    Segment felled = segs[cut];
    Object* stumpTop = segs[cut - 1].holder;
    const Vec2 cutAt = felled.holder->position().xy();
    std::vector<bool> jointShown;
    for (const Segment& s : segs) jointShown.push_back(s.corner->sprite()->shown);
    f.tap(middleOf(felled));
    ASSERT_TRUE(f.axe->isSet());
    float upright = 0;

    f.press(f.onTheAxe());
    // In the same frame: back at rest, and the piece is off the tree with its shapes off.
    EXPECT_FALSE(f.axe->isSet());
    EXPECT_EQ(f.ax->position(), f.axe->restingPlace());
    EXPECT_EQ(felled.holder->parent(), nullptr);
    EXPECT_NEAR(std::remainder(felled.holder->euler().z - upright, 360.0f), 0, 1) << "just starting to tip";
    EXPECT_TRUE(felled.holder->sortingGroup());
    EXPECT_FALSE(felled.corner->sprite()->shown) << "the joint at the cut";
    for (size_t i = cut; i < segs.size(); ++i) {
        EXPECT_FALSE(segs[i].branch->collider()->enabled()) << i;
        if (i > cut) {
            EXPECT_EQ(segs[i].corner->sprite()->shown, jointShown[i]) << "joints within the piece stay as they were";
        }
        EXPECT_EQ(segs[i].branch->tag(), "Untagged") << "no tree for the animals: " << i;
    }
    EXPECT_EQ(f.w.soundsPlayed("treecut"), 1);
    f.release(f.onTheAxe());

    // The lower segments stand as they were.
    f.w.runFor(1);
    for (size_t i = 0; i < cut; ++i) {
        EXPECT_TRUE(segs[i].branch->collider()->enabled()) << i;
        EXPECT_EQ(segs[i].corner->sprite()->shown, jointShown[i]) << i;
        EXPECT_EQ(segs[i].branch->tag(), "tree") << i;
        EXPECT_NEAR(segs[i].holder->euler().z, 0, 1e-3f) << i;
    }
    EXPECT_EQ(segs[1].holder->parent(), segs[0].holder);
    EXPECT_EQ(stumpTop->children().size(), 2u) << "its corner and branch, nothing above";
    EXPECT_EQ(felled.holder->position().xy(), cutAt) << "still tipping about its cut";

    // It falls out of the bottom of the scene, and goes with everything under it.
    std::vector<ObjectRef> gone{leaves[0]};
    for (size_t i = cut; i < segs.size(); ++i)
        for (Object* o : {segs[i].holder, segs[i].corner, segs[i].branch}) gone.push_back(o);
    f.w.runFor(4);
    for (auto& r : gone) EXPECT_FALSE(r.alive());
    EXPECT_EQ(segments(f.w).size(), cut);
    EXPECT_TRUE(f.w.scene().findActiveByTag("leaf").empty());
    // The stump still takes a tap.
    f.tap(middleOf(segs[1]));
    EXPECT_TRUE(f.axe->isSet());
    EXPECT_EQ(f.axe->tree(), ObjectRef(segs[1].holder));
}

// A felled piece tips over about its cut the way its weight leans, or, standing straight, away
// from the blade (to the left), ever faster; lying level it drops out of the scene in front of the
// ground, never sinking into the soil behind it.
TEST(Axe, AFelledPieceTipsOverItsCutAndFallsOutOfTheScene) {
    struct Case { const char* what; Vec2 branch; float towards; };
    for (Case c : {Case{"standing straight", {0, 0}, 1}, Case{"a long branch to the right", {1.1f, 0.1f}, -1},
                   Case{"a long branch to the left", {-1.1f, 0.1f}, 1}}) {
        SCOPED_TRACE(c.what);
        Woodland f;
        auto segs = segments(f.w);
        if (c.branch.x != 0) {
            Vec2 from = middleOf(segs[3]);
            std::vector<Vec2> path{from};
            for (int i = 1; i <= 6; ++i) path.push_back(from + c.branch * float(i));
            f.w.dragWorld(path);
        }
        Object* piece = segs[1].holder;
        const Vec2 cutAt = piece->position().xy();
        f.tap(middleOf(segs[1]));
        f.press(f.onTheAxe());
        f.release(f.onTheAxe());
        const float front = f.w.find("/near")->position().z;
        ObjectRef ref = piece;
        float last = piece->euler().z, turned = 0, first = 0, fastest = 0;
        bool leftTheStump = false;
        double t = 0;
        while (ref && t < 6) {
            f.w.frame();
            t += World::kDt;
            if (!ref) break;
            const float step = std::remainder(piece->euler().z - last, 360.0f) * c.towards;
            last = piece->euler().z;
            EXPECT_GT(step, 0) << "it turns one way only, at " << t;
            if (first == 0) first = step;
            fastest = std::max(fastest, step);
            turned += step;
            EXPECT_LT(piece->position().z, front) << "drawn in front of the ground and its grass";
            if (!leftTheStump && distance(piece->position().xy(), cutAt) > 1e-3f) {
                leftTheStump = true;
                EXPECT_GT(turned, 45) << "it lies over before it leaves its stump";
            }
        }
        EXPECT_FALSE(ref.alive()) << "gone once out of the scene";
        EXPECT_TRUE(leftTheStump);
        EXPECT_GT(t, 1) << "a fall, not a vanishing";
        EXPECT_GT(fastest, 2 * first) << "it speeds up";
    }
}

// Two tall trunks, a koala on the one at the right; the other is felled just before the animals'
// count. Its falling pieces bring no koala, and the koala's moves never take it onto them.
TEST(Axe, AFelledPieceIsNoTreeForTheAnimals) {
    World w;
    w.frame();
    for (float x : {-6.0f, 6.0f}) {
        std::vector<Vec2> path;
        for (int i = 0; i <= 16; ++i) path.push_back({x, -8.5f + 1.05f * float(i)});
        w.dragWorld(path);
    }
    std::vector<Object*> left, right;
    for (Object* piece : w.scene().findActiveByTag("tree")) (piece->position().x < 0 ? left : right).push_back(piece);
    Object& koala = w.scene().instantiate(*w.scene().resources().findTemplate("koala"));
    Object* seat = right[8]->parent();
    seat->setName("TREE");
    koala.setParent(seat, true);
    koala.setLocalPosition({0, right[8]->localScale().y * 0.5f, 1});
    Camera& cam = w.scene().camera();
    auto press = [&](Vec2 at, RawPointer::Kind kind) {
        w.scene().input().queuePointer({kind, cam.worldToScreen(at)});
        w.frame();
    };
    const double countAt = CreateAnimal::kCountSeconds;
    ASSERT_LT(w.scene().time(), countAt - 0.5);
    while (w.scene().time() < countAt - 0.2) w.frame();
    Vec2 trunk = left[0]->transformPoint({0, 0.5f});
    press(trunk, RawPointer::Down);
    press(trunk, RawPointer::Up);
    Vec2 axe = w.find("/ax")->position().xy() + Vec2{1.2f, 0};
    press(axe, RawPointer::Down);
    press(axe, RawPointer::Up);
    ASSERT_EQ(left[0]->parent()->parent(), nullptr) << "felled";
    std::vector<ObjectRef> falling(left.begin(), left.end());
    KoalaControl& mover = *koala.behaviour<KoalaControl>();
    for (int frame = 0; frame < 30; ++frame) {
        mover.MoveTree();
        for (ObjectRef& piece : falling) ASSERT_NE(koala.parent(), piece->parent()) << "onto a falling piece";
        w.frame();
    }
    EXPECT_GT(w.scene().time(), countAt);
    for (Object* k : w.scene().findActiveByTag("koala"))
        for (ObjectRef& piece : falling) EXPECT_NE(k->parent(), piece->parent()) << "a koala came to a falling piece";
}

TEST(Axe, FellingTheFirstSegmentTakesTheWholeTree) {
    Woodland f;
    auto segs = segments(f.w);
    f.tap(middleOf(segs[0]));
    f.press(f.onTheAxe());
    f.release(f.onTheAxe());
    f.w.runFor(5.1);
    EXPECT_TRUE(segments(f.w).empty());
    EXPECT_TRUE(f.w.scene().findActiveByTag("tree").empty());
}

TEST(Axe, TappingASecondTreeWhileSetMovesItThere) {
    Woodland f(2);
    // A second trunk further left.
    std::vector<Vec2> path;
    for (int i = 0; i <= 8; ++i) path.push_back({-8, -8.5f + 0.75f * float(i)});
    f.w.dragWorld(path);
    auto segs = segments(f.w);
    Segment first = segs[2];
    Segment second;
    // Low on the trunk, clear of the leaf cluster at its tip, which takes its own taps.
    for (auto& s : segs)
        if (s.holder->position().x < -7 && s.holder->position().y > -6) {
            second = s;
            break;
        }
    ASSERT_NE(second.holder, nullptr);
    float upright = first.holder->euler().z;
    f.tap(middleOf(first));
    while (std::abs(std::remainder(first.holder->euler().z - upright, 360.0f)) < 0.5f) f.w.frame();
    Vec2 at = middleOf(second);
    f.tap(at);
    EXPECT_TRUE(f.axe->isSet());
    EXPECT_EQ(f.axe->tree(), ObjectRef(second.holder));
    EXPECT_NEAR(first.holder->euler().z, upright, 1e-4f) << "the first tree is straightened";
    EXPECT_LT(distance(f.ax->position().xy(), at), 0.01f);
}

// Trunk A at x 0 and trunk B at x 1.2: the axe set on A covers B, so the press that fells A lands
// on B's branch too. It must reach the axe alone, whether the finger lifts there or slides on.
TEST(Axe, APressOnTheAxeReachesNothingBehindIt) {
    struct Case { const char* name; Vec2 slide; };
    for (Case c : {Case{"lifted where it pressed", {0, 0}}, Case{"slid sideways", {2.5f, 0}}}) {
        SCOPED_TRACE(c.name);
        Woodland f(0);
        std::vector<Vec2> path;
        for (int i = 0; i <= 14; ++i) path.push_back({1.2f, -8.5f + 0.75f * float(i)});
        f.w.dragWorld(path);
        std::vector<Segment> a, b;
        for (const Segment& s : segments(f.w)) (s.holder->position().x < 0.6f ? a : b).push_back(s);
        ASSERT_GE(a.size(), 5u);
        ASSERT_GE(b.size(), 5u);
        f.tap(middleOf(a[2]));
        ASSERT_TRUE(f.axe->isSet());
        Vec2 onAxe = f.onTheAxe();
        Collider* behind = f.w.scene().physics().queryPoint(onAxe, kDefaultQueryMask, -1e9f, 1e9f,
                                                            [&](Object& o) { return &o != f.ax; });
        ASSERT_NE(behind, nullptr);
        ASSERT_EQ(f.w.scene().physics().ownerOf(behind)->parent()->position().x, b[0].holder->position().x)
            << "the set axe covers trunk B";
        size_t before = segments(f.w).size();
        std::vector<float> turnsOfB;
        for (const Segment& s : b) turnsOfB.push_back(s.holder->euler().z);

        f.press(onAxe);
        EXPECT_EQ(a[2].holder->parent(), nullptr) << "A is felled";
        EXPECT_FALSE(f.axe->isSet());
        EXPECT_EQ(f.ax->position(), f.axe->restingPlace()) << "back at rest in the same frame";
        for (int i = 1; i <= 5; ++i) {
            f.w.scene().input().queuePointer({RawPointer::Move, f.cam().worldToScreen(onAxe + c.slide * (float(i) / 5))});
            f.w.frame();
        }
        f.release(onAxe + c.slide);
        f.w.runFor(0.5);
        EXPECT_FALSE(f.axe->isSet()) << "the press set the axe on B";
        EXPECT_EQ(f.ax->position(), f.axe->restingPlace());
        EXPECT_EQ(f.w.soundsPlayed("ax"), 1) << "only the first tap set it";
        EXPECT_EQ(f.w.soundsPlayed("treecut"), 1);
        for (size_t i = 0; i < b.size(); ++i) {
            EXPECT_FLOAT_EQ(b[i].holder->euler().z, turnsOfB[i]) << "B wiggles: " << i;
            EXPECT_EQ(b[i].holder->body(), nullptr) << i;
        }
        EXPECT_EQ(segments(f.w).size(), before) << "nothing grew out of B";
    }
}

// ---- nothing that held a handle to a felled piece breaks ----

TEST(AxeFelling, TheCamerasFollowedPieceGoesAndTheCameraCarriesOn) {
    Woodland f;
    auto segs = segments(f.w);
    f.tap(middleOf(segs[3]));
    CameraControl::FOLLOW(*segs[4].holder);  // something the camera was told to follow
    f.press(f.onTheAxe());
    f.release(f.onTheAxe());
    f.w.runFor(5.5);
    EXPECT_FALSE(f.w.cameraState().followObj.alive());
    // A swipe from the edge strip still moves the view.
    float x = f.cam().center().x;
    f.w.drag({{0.97f, 0.5f}, {0.9f, 0.5f}, {0.8f, 0.5f}, {0.7f, 0.5f}, {0.6f, 0.5f}});
    f.w.runFor(0.5);
    EXPECT_NE(f.cam().center().x, x);
}

TEST(AxeFelling, ADragGrowingFromAPieceThatGoesStopsGrowing) {
    Woodland f;
    auto segs = segments(f.w);
    CreateTree* grower = f.w.find("/GameSystem")->behaviour<CreateTree>();
    // A branch drag from a segment, still held when that segment goes.
    Vec2 from = middleOf(segs[4]);
    f.press(from);
    for (int i = 1; i <= 3; ++i) {
        f.w.scene().input().queuePointer({RawPointer::Move, f.cam().worldToScreen(from + Vec2{1.1f * float(i), 0})});
        f.w.frame();
    }
    ASSERT_GT(grower->segmentsThisDrag(), 0);
    size_t grown = segments(f.w).size();
    f.w.scene().destroy(*segs[4].holder);  // as the felling timer destroys it
    for (int i = 4; i <= 8; ++i) {
        f.w.scene().input().queuePointer({RawPointer::Move, f.cam().worldToScreen(from + Vec2{1.1f * float(i), 0})});
        f.w.frame();
    }
    f.release(from + Vec2{8.8f, 0});
    EXPECT_FALSE(grower->dragging());
    EXPECT_LT(segments(f.w).size(), grown);
    EXPECT_EQ(f.w.scene().findActiveByTag("leaf").size(), 0u) << "the trunk's leaves went with its top";
}

TEST(AxeFelling, TheWiggleOfASegmentThatWentElsewhereEndsQuietly) {
    Woodland f;
    auto segs = segments(f.w);
    f.tap(middleOf(segs[3]));
    ASSERT_TRUE(f.axe->isSet());
    f.w.scene().destroy(*segs[3].holder);  // the routine's segment goes while it wiggles
    f.w.runFor(0.5);
    f.press({-12, 4});
    f.release({-12, 4});
    EXPECT_FALSE(f.axe->isSet());
    EXPECT_EQ(f.ax->position(), f.axe->restingPlace());
    EXPECT_NEAR(segs[2].holder->euler().z, 0, 1e-3f);
}

}  // namespace
}  // namespace wl::test
