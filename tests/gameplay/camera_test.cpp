// The camera: swipes from the edge strips, the glide, the woodland's bounds, edge scrolling, parallax.
#include <gtest/gtest.h>

#include <cmath>

#include "app/CameraControl.h"
#include "support/world.h"

namespace wl::test {
namespace {

float camX(World& w) { return w.find("/Main Camera")->position().x; }
// The lookups are dereferenced unchecked, so the scene must hold a "/Main Camera" with a
// CameraControl on it.
CameraControl& camera(World& w) { return *w.find("/Main Camera")->behaviour<CameraControl>(); }

TEST(Camera, SwipeFromTheRightStripKeepsTheSceneUnderTheFinger) {
    World w;
    w.frame();
    w.down({0.97f, 0.5f});
    w.frame();
    // The limit is half the view's width in world units, so twice it turns a fraction of the
    // screen into world distance. At 1280x720 it is 17.78, and a swipe of 0.1 moves the view 3.56
    // units.
    float halfWidth = camera(w).camLimitForTests();
    // Finger moves left by 0.1 of the screen: the view moves right by the same world distance.
    w.move({0.87f, 0.5f});
    w.frame();
    EXPECT_NEAR(camX(w), 0.1f * 2 * halfWidth, 1e-4);
    w.move({0.77f, 0.5f});
    w.frame();
    EXPECT_NEAR(camX(w), 0.2f * 2 * halfWidth, 1e-4);
}

TEST(Camera, GlidesAfterTheReleaseAndSlowsDown) {
    World w;
    w.frame();
    w.down({0.97f, 0.5f});
    w.frame();
    w.move({0.92f, 0.5f});
    w.frame();
    w.up({0.92f, 0.5f});
    float before = camX(w);
    w.frame();  // release: no swipe, the speed decays by (1 - 4.5 dt)
    float shift = camX(w) - before;
    // The last swipe step, 0.05 of the view's width in one frame, is the speed the glide starts
    // from, in units per frame.
    float speed = 0.05f * 2 * camera(w).camLimitForTests();
    EXPECT_NEAR(shift, speed * (1 - 4.5f / 60), 1e-4);
    float x1 = camX(w);
    w.frame();
    EXPECT_NEAR(camX(w) - x1, shift * (1 - 4.5f / 60), 1e-4);
    // Each frame keeps 0.925 of the speed, so after 300 frames less than a billionth of it is
    // left.
    w.frames(300);
    float rest = camX(w);
    w.frame();
    EXPECT_NEAR(camX(w), rest, 1e-5) << "the glide dies away";
}

TEST(Camera, APressStopsAGlideAtOnce) {
    World w;
    w.frame();
    w.drag({{0.97f, 0.5f}, {0.85f, 0.5f}});
    w.down({0.5f, 0.5f});  // inside the play area: no swipe, but the glide stops
    w.frame();
    // Sampled after the frame that handles the press, so only movement left over from the glide
    // could change it.
    float x = camX(w);
    w.frame();
    EXPECT_FLOAT_EQ(camX(w), x);
}

TEST(Camera, EdgeStripBoundsAreHalfOpen) {
    struct Case { float x; bool swipes; };
    // 0.95 itself belongs to the right strip, while 0.05 lies just outside the left one and 0.049
    // inside it.
    for (Case c : {Case{0.95f, true}, Case{0.05f, false}, Case{0.049f, true}, Case{0.5f, false}}) {
        SCOPED_TRACE(c.x);
        World w;
        w.frame();
        w.down({c.x, 0.5f});
        w.frame();
        w.move({c.x - 0.04f, 0.5f});
        w.frame();
        EXPECT_EQ(camX(w) != 0, c.swipes);
    }
}

TEST(Camera, NeverShowsPastTheWoodlandsEndsAtAnyAspect) {
    struct Case { int w, h; };
    for (Case c : {Case{1024, 768}, Case{1280, 720}, Case{2400, 1080}, Case{2560, 1080}}) {
        SCOPED_TRACE(c.w);
        World w(c.w, c.h);
        w.frame();
        float limit = camera(w).camLimitForTests();
        // The view is 20 units high at every aspect, so half its width is 10 times width over
        // height: 13.33 at 1024x768, 23.70 at 2560x1080.
        EXPECT_NEAR(limit, 10.0f * float(c.w) / float(c.h), 1e-3);
        // Fling hard to the right, many times.
        for (int i = 0; i < 12; ++i) w.drag({{0.99f, 0.5f}, {0.5f, 0.5f}, {0.01f, 0.5f}});
        w.frames(120);
        // The woodland runs from -25 to 25, and the view's edge may not pass its end. At 1024x768
        // the centre therefore stops at 25 - 13.33 = 11.67.
        EXPECT_NEAR(camX(w), 25 - limit, 1e-4);
        Vec2 right = w.scene().camera().viewportToWorld({1, 1});
        EXPECT_LE(right.x, 25.0001f);
        for (int i = 0; i < 12; ++i) w.drag({{0.01f, 0.5f}, {0.5f, 0.5f}, {0.99f, 0.5f}});
        w.frames(120);
        EXPECT_NEAR(camX(w), limit - 25, 1e-4);
    }
}

// Wider than 2.5:1 the view is wider than the woodland: it stands at the middle, and no swipe or
// turn of the screen moves it off.
TEST(Camera, AViewWiderThanTheWoodlandStaysCentred) {
    struct Case { int w, h; int turnW, turnH; };
    // The cases turn from exactly 2.5:1 to narrower, from wide to wider still, and from narrow to
    // wide.
    for (Case c : {Case{2500, 1000, 1280, 720}, Case{3840, 1080, 6702, 713}, Case{1280, 720, 6702, 713}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " then " + std::to_string(c.turnW));
        World w(c.w, c.h);
        w.frame();
        if (float(c.w) / float(c.h) >= 2.5f) {
            EXPECT_EQ(camX(w), 0);
        }
        // In the 1280x720 case this leaves the camera off centre, up to 7.22 units, so the turn to
        // a wide screen has to bring it back to 0.
        w.drag({{0.99f, 0.5f}, {0.5f, 0.5f}, {0.01f, 0.5f}});
        w.frames(60);
        w.scene().resizeScreen(c.turnW, c.turnH);
        w.frames(2);
        if (float(c.turnW) / float(c.turnH) >= 2.5f) {
            EXPECT_EQ(camX(w), 0);
            for (auto strip : {std::pair{0.99f, 0.01f}, std::pair{0.01f, 0.99f}}) {
                w.drag({{strip.first, 0.5f}, {0.5f, 0.5f}, {strip.second, 0.5f}});
                w.frames(60);
                EXPECT_EQ(camX(w), 0);
            }
        }
    }
}

// A drag that grows a tree turns edge scrolling on; resting in a strip scrolls 5 units a second.
TEST(Camera, EdgeScrollsAtFiveUnitsASecondWhileATreeGrows) {
    World w;
    w.frame();
    w.down({0.5f, 0.1f});  // on the ground
    w.frame();
    ASSERT_TRUE(w.cameraState().follow);
    w.move({0.97f, 0.5f});
    w.frame();
    // Taken once the finger is already in the strip, so the 30 frames that follow all scroll: 30 *
    // 5 / 60 = 2.5 units.
    float x0 = camX(w);
    w.frames(30);
    EXPECT_NEAR(camX(w) - x0, 30 * 5.0f / 60, 1e-3);
    w.move({0.02f, 0.5f});
    w.frame();
    float x1 = camX(w);
    w.frames(12);
    EXPECT_NEAR(camX(w) - x1, -12 * 5.0f / 60, 1e-3);
    w.up({0.02f, 0.5f});
    w.frame();
    EXPECT_FALSE(w.cameraState().follow) << "any release ends edge scrolling";
}

TEST(Camera, FollowEndOnlyForTheObjectLastFollowed) {
    World w;
    w.frame();
    Object& a = w.scene().create("a");
    Object& b = w.scene().create("b");
    CameraControl::FOLLOW(a);
    // b was not the last object followed, so ending it must leave the follow for a running.
    CameraControl::FOLLOW_END(b);
    EXPECT_TRUE(w.cameraState().follow);
    CameraControl::FOLLOW_END(a);
    EXPECT_FALSE(w.cameraState().follow);
}

TEST(Camera, ParallaxLayersMoveAgainstAndWithTheView) {
    World w;
    w.frame();
    float near0 = w.find("/near")->position().x, far0 = w.find("/far")->position().x;
    w.drag({{0.97f, 0.5f}, {0.9f, 0.5f}});
    w.frames(200);
    float moved = camX(w);
    // Without a real shift of the view, the two ratio checks below would pass on layers that never
    // move.
    ASSERT_GT(moved, 0.5f);
    // If the view moves 2 units right, the near layer goes 1.4 left and the far one 1.4 right. On
    // screen the near layer slides by 3.4 units and the far one by only 0.6, which gives the
    // depth.
    EXPECT_NEAR(w.find("/near")->position().x - near0, -0.7f * moved, 1e-3);
    EXPECT_NEAR(w.find("/far")->position().x - far0, 0.7f * moved, 1e-3);
}

TEST(Camera, FirstFrameShiftsTheLayersByItsStartingPlace) {
    World w;
    // Placed before the first frame, so that frame must count the whole 3 units from x = 0 as
    // movement: 2.1 left for near, 2.1 right for far.
    w.find("/Main Camera")->setPosition({3, 0, 0});
    float near0 = w.find("/near")->position().x, far0 = w.find("/far")->position().x;
    w.frame();
    EXPECT_NEAR(w.find("/near")->position().x - near0, -0.7f * 3, 1e-4);
    EXPECT_NEAR(w.find("/far")->position().x - far0, 0.7f * 3, 1e-4);
}

TEST(Camera, MeasuresItsLimitAgainAfterAResize) {
    World w(1280, 720);
    w.frame();
    EXPECT_NEAR(camera(w).camLimitForTests(), 17.7778f, 1e-3);
    // The size changes on the camera itself, with no call to tell CameraControl, and one frame
    // later the limit must match: 10 * 1024 / 768 = 13.33.
    w.scene().camera().setScreenSize(1024, 768);
    w.frame();
    EXPECT_NEAR(camera(w).camLimitForTests(), 13.3333f, 1e-3);
    w.scene().camera().setScreenSize(2400, 1080);
    w.frame();
    EXPECT_NEAR(camera(w).camLimitForTests(), 22.2222f, 1e-3);
}

}  // namespace
}  // namespace wl::test
