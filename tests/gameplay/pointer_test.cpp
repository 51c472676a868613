// The pointer as the woodland sees it when frames are slow or the screen changes: taps inside
// one frame, a release and a new press inside one frame, and a resize under a held finger.
#include <gtest/gtest.h>

#include "app/CameraControl.h"
#include "support/world.h"
#include "trees/CreateTree.h"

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
