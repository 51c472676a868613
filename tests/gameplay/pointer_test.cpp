// The pointer as the woodland sees it when frames are slow or the screen changes: taps inside
// one frame, a release and a new press inside one frame, and a resize under a held finger.
#include <gtest/gtest.h>

#include "app/CameraControl.h"
#include "platform/physics.h"
#include "platform/resources.h"
#include "support/world.h"
#include "trees/CreateTree.h"
#include "weather/CloudControl.h"

namespace wl::test {
namespace {

float camX(World& w) { return w.find("/Main Camera")->position().x; }
int segmentCount(World& w) { return int(w.named("tree").size()); }
CreateTree& grower(World& w) {
    CreateTree* t = nullptr;
    w.scene().forEachObject([&](Object& o) { if (!t) t = o.behaviour<CreateTree>(); });
    return *t;
}

constexpr Vec2 kGround{-8, -8.5f};  // world point in the ground, inside the play area

TEST(Pointer, ATapInsideOneFrameLeavesNoEdgeScrolling) {
    World w;
    w.frame();
    Vec2 g = w.worldToViewport(kGround);
    w.down(g);
    w.up(g);
    w.frame();
    w.frames(3);
    EXPECT_FALSE(w.cameraState().follow);
    // Holding still in the right strip on the sky: no swipe motion, so the view must stay.
    w.down({0.97f, 0.8f});
    w.frames(60);
    EXPECT_FLOAT_EQ(camX(w), 0) << "edge scrolling left on by the tap";
    w.up({0.97f, 0.8f});
    w.frame();
}

TEST(Pointer, AReleaseAndANewPressInOneFrameAreTwoDrags) {
    World w;
    w.frame();
    Camera& cam = w.scene().camera();
    auto at = [&](Vec2 world) { return cam.worldToScreen(world); };
    Input& in = w.scene().input();
    // First drag: up from the ground by three units, one frame a unit.
    in.queuePointer({RawPointer::Down, at(kGround)});
    w.frame();
    for (float y : {-7.0f, -6.0f, -5.0f, -4.0f}) {
        in.queuePointer({RawPointer::Move, at({kGround.x, y})});
        w.frame();
    }
    int firstDrag = segmentCount(w);
    ASSERT_GT(firstDrag, 0);
    // Its release and the second press, far to the right, before the same frame.
    Vec2 second{4, -8.5f};
    in.queuePointer({RawPointer::Up, at({kGround.x, -4})});
    in.queuePointer({RawPointer::Down, at(second)});
    w.frame();
    w.frame();
    EXPECT_EQ(segmentCount(w), firstDrag) << "no segment from the first tip to the second press";
    auto leaves = w.scene().findActiveByTag("leaf");
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_NEAR(leaves[0]->position().x, kGround.x, 0.01f) << "the first drag's leaf stands at its own tip";
    EXPECT_TRUE(grower(w).dragging()) << "the second press started a drag";
    for (float y : {-7.0f, -6.0f, -5.0f}) {
        in.queuePointer({RawPointer::Move, at({second.x, y})});
        w.frame();
    }
    EXPECT_GT(segmentCount(w), firstDrag) << "the second drag grows";
    in.queuePointer({RawPointer::Up, at({second.x, -5})});
    w.frames(2);
    EXPECT_EQ(w.scene().findActiveByTag("leaf").size(), 2u);
}

TEST(Pointer, AResizeAloneGrowsNothingUnderAHeldFinger) {
    struct Case { int w, h; };
    for (Case c : {Case{844, 390}, Case{1024, 768}, Case{1920, 1080}}) {
        SCOPED_TRACE(c.w);
        World w;
        w.frame();
        Camera& cam = w.scene().camera();
        Input& in = w.scene().input();
        Vec2 tip{2, -4};
        in.queuePointer({RawPointer::Down, cam.worldToScreen(kGround)});
        w.frame();
        for (float y : {-7.0f, -6.0f, -5.0f, -4.0f}) {
            in.queuePointer({RawPointer::Move, cam.worldToScreen({kGround.x, y})});
            w.frame();
        }
        in.queuePointer({RawPointer::Move, cam.worldToScreen(tip)});
        w.frame();
        int before = segmentCount(w);
        w.scene().resizeScreen(c.w, c.h);
        w.frames(5);
        EXPECT_EQ(segmentCount(w), before) << "a segment grew with no pointer event";
        Vec2 held = cam.screenToWorld(in.pointerPosition());
        EXPECT_NEAR(held.x, tip.x, 0.01f);
        EXPECT_NEAR(held.y, tip.y, 0.01f);
    }
}

// A fast finger lifts and presses again on a trunk, then moves on, all before one frame: the
// press is handled where it landed, on the trunk, and the moves come after it.
TEST(Pointer, APressIsHandledAtItsOwnPositionNotWhereTheFingerWentNext) {
    World w;
    w.frame();
    Camera& cam = w.scene().camera();
    Input& in = w.scene().input();
    w.dragWorld({kGround, {kGround.x, -6}, {kGround.x, -4}, {kGround.x, -2}});
    int trunk = segmentCount(w);
    ASSERT_GT(trunk, 0);
    in.queuePointer({RawPointer::Down, cam.worldToScreen({4, 4})});  // held in the sky
    w.frame();
    Vec2 onTrunk{kGround.x, -5};
    in.queuePointer({RawPointer::Up, cam.worldToScreen({4, 4})});
    in.queuePointer({RawPointer::Down, cam.worldToScreen(onTrunk)});
    for (float dx : {1.0f, 2.0f, 3.0f}) in.queuePointer({RawPointer::Move, cam.worldToScreen(onTrunk + Vec2{dx, 0})});
    w.frame();  // the release
    w.frame();  // the press
    Object* pressed = w.scene().pressTarget();
    ASSERT_NE(pressed, nullptr) << "the press missed its trunk";
    EXPECT_EQ(pressed->name(), "branch(Clone)");
    EXPECT_NEAR(cam.screenToWorld(in.pointerPosition()).x, onTrunk.x, 1e-3f) << "handled at its own position";
    EXPECT_TRUE(grower(w).dragging());
    w.frame();  // the moves
    EXPECT_GT(segmentCount(w), trunk) << "a branch grows out of the trunk";
    in.queuePointer({RawPointer::Up, cam.worldToScreen(onTrunk + Vec2{3, 0})});
    w.frames(2);
}

// A finger or mouse that leaves the screen while it holds: what it holds stays on the screen.
TEST(Pointer, APositionOffTheScreenIsKeptToItsEdge) {
    World w;
    w.frame();
    Vec2 g = w.worldToViewport(kGround);
    w.down(g);
    w.frame();
    for (float y : {0.4f, 0.7f, 1.0f, 1.4f, 1.8f}) {
        w.move({g.x + (y - g.y) * 0.6f, y});
        w.frame();
    }
    for (int i = 0; i < 10; ++i) {
        w.move({1.6f, 1.9f});
        w.frame();
    }
    Camera& cam = w.scene().camera();
    Vec2 held = w.scene().input().pointerPosition();
    EXPECT_GE(held.x, 0);
    EXPECT_LT(held.x, float(cam.screenWidth()));
    EXPECT_GE(held.y, 0);
    EXPECT_LT(held.y, float(cam.screenHeight()));
    w.up({1.6f, 1.9f});
    w.frame();
    ASSERT_GT(segmentCount(w), 0);
    Vec2 top = cam.viewportToWorld({1, 1});
    for (Object* leaf : w.scene().findActiveByTag("leaf")) {
        EXPECT_LE(leaf->position().x, top.x) << "the tree grew past the screen's right edge";
        EXPECT_LE(leaf->position().y, top.y) << "the tree grew above the screen";
    }
}

// The strips at the screen's sides are the swipe's: no object takes a press there, wherever the
// view stands and whatever lies under the finger (the ground, the cloud, the cave, the pond).
TEST(EdgeStrips, APressThereReachesNoObject) {
    for (float viewX : {-7.5f, 0.0f, 7.5f}) {
        SCOPED_TRACE(viewX);
        World w;
        w.find("/Main Camera")->setPosition({viewX, 0, 0});
        w.frame();
        int reached = 0;
        for (float x : {0.001f, 0.02f, 0.049f, 0.95f, 0.97f, 0.999f})
            for (float y : {0.02f, 0.1f, 0.2f, 0.35f, 0.5f, 0.65f, 0.8f, 0.9f}) {
                w.down({x, y});
                w.frame();
                if (Object* o = w.scene().pressTarget()) {
                    ++reached;
                    ADD_FAILURE() << o->name() << " took a press at viewport " << x << ", " << y;
                }
                w.up({x, y});
                w.frame();
                w.find("/Main Camera")->setPosition({viewX, 0, 0});
            }
        EXPECT_EQ(reached, 0);
    }
}

TEST(EdgeStrips, APressOnTheCloudUnderTheLeftStripSwipesAndLeavesTheRainAlone) {
    World w;
    // With the view at the woodland's right end, the cloud's left end lies under the left strip.
    w.find("/Main Camera")->setPosition({25, 0, 0});
    w.frame();
    Object* cloud = w.find("/cloud");
    Camera& cam = w.scene().camera();
    Vec2 at{-1, -1};
    for (float x = 0.001f; x < 0.05f && at.x < 0; x += 0.004f)
        for (float y = 0.6f; y < 1 && at.x < 0; y += 0.01f)
            if (Collider* c = w.scene().physics().queryPoint(cam.viewportToWorld({x, y}), kAllLayers))
                if (w.scene().physics().ownerOf(c) == cloud) at = {x, y};
    ASSERT_GE(at.x, 0.0f) << "no part of the cloud under the strip";
    float x0 = camX(w);
    w.down(at);
    w.frame();
    EXPECT_EQ(w.scene().pressTarget(), nullptr);
    for (float x : {0.1f, 0.2f, 0.3f}) {
        w.move({x, at.y});
        w.frame();
    }
    w.up({0.3f, at.y});
    w.frame();
    EXPECT_FALSE(w.raining()) << "the press switched the rain on";
    EXPECT_EQ(w.soundsPlayed("cloud"), 0);
    EXPECT_LT(camX(w), x0) << "it swiped the view";
}

// On a phone (844 x 390 CSS px: a world unit is 19.5 px) a thing drawn smaller than a fingertip
// still takes a tap 24 px from its edge, where nothing else lies.
TEST(HitAreas, ANutOnAPhoneTakesATapBesideIt) {
    World w(844, 390);
    w.frame();
    const Template* t = w.scene().resources().findTemplate("nut");
    ASSERT_NE(t, nullptr);
    Object& nut = w.scene().instantiate(*t, {2, -6, -5}, {0, 0, 0});
    nut.setLocalScale({0.9f, 0.9f, 1});
    w.runFor(2);
    const float pxPerUnit = 19.5f;
    float radius = nut.collider()->radius * 0.9f;
    ASSERT_LT(2 * radius * pxPerUnit, 15) << "drawn smaller than a fingertip";
    Vec2 beside = nut.position().xy() + Vec2{radius + 22 / pxPerUnit, 0.1f};
    w.dragWorld({beside});
    EXPECT_EQ(w.soundsPlayed("nuts"), 1) << "a tap 22 px beside the nut";
    w.runFor(3);
    Vec2 tooFar = nut.position().xy() + Vec2{radius + 27 / pxPerUnit, 0.1f};
    w.dragWorld({tooFar});
    EXPECT_EQ(w.soundsPlayed("nuts"), 1) << "27 px beside it is beyond a fingertip";
}

}  // namespace
}  // namespace wl::test

namespace wl::test {
namespace {

// A press on the ground answers at once with a seedling at the finger; the trunk still waits
// for the finger to move a unit past the grass, and takes the seedling's place when it comes.
TEST(Sprout, APressOnTheGroundShowsASeedlingAtOnceAndTheTrunkReplacesIt) {
    World w;
    w.frame();
    Camera& cam = w.scene().camera();
    Input& in = w.scene().input();
    in.queuePointer({RawPointer::Down, cam.worldToScreen(kGround)});
    w.frame();
    Object* sprout = grower(w).sproutShown();
    ASSERT_NE(sprout, nullptr) << "no answer to the press";
    ObjectRef ref = sprout;
    EXPECT_NEAR(sprout->position().x, kGround.x, 1e-3f);
    EXPECT_NEAR(sprout->position().y, kGround.y, 1e-3f);
    EXPECT_TRUE(sprout->sprite()->shown);
    EXPECT_GT(sprout->lossyScale().x, 0.3f) << "visible in the press's own frame";
    EXPECT_EQ(sprout->collider(), nullptr) << "it must not change what presses find";
    // Small moves inside the ground grow nothing, and the seedling stays.
    for (float y : {-8.2f, -7.8f, -7.4f}) {
        in.queuePointer({RawPointer::Move, cam.worldToScreen({kGround.x, y})});
        w.frame();
        EXPECT_EQ(segmentCount(w), 0);
        EXPECT_TRUE(ref.alive());
    }
    // Out of the ground and a unit on: the first segment, and the seedling goes.
    in.queuePointer({RawPointer::Move, cam.worldToScreen({kGround.x, -6.3f})});
    w.frame();
    EXPECT_EQ(segmentCount(w), 1);
    EXPECT_EQ(grower(w).sproutShown(), nullptr);
    w.frames(20);
    EXPECT_FALSE(ref.alive());
}

TEST(Sprout, GoesOnAReleaseAndNeverShowsOnABranchPress) {
    World w;
    w.frame();
    Vec2 g = w.worldToViewport(kGround);
    w.down(g);
    w.frame();
    ObjectRef ref = grower(w).sproutShown();
    ASSERT_TRUE(ref.alive());
    w.up(g);
    w.frames(20);
    EXPECT_FALSE(ref.alive()) << "a tap leaves no seedling behind";
    // Grow a trunk, then press on it: a branch, no seedling.
    w.dragWorld({kGround, {kGround.x, -6}, {kGround.x, -4}, {kGround.x, -2}});
    w.frames(20);
    w.scene().input().queuePointer({RawPointer::Down, w.scene().camera().worldToScreen({kGround.x, -3})});
    w.frame();
    EXPECT_TRUE(grower(w).dragging());
    EXPECT_EQ(grower(w).sproutShown(), nullptr);
}

}  // namespace
}  // namespace wl::test
