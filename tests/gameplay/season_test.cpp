// The season button through frames: taps turn the season while the screen is black, nothing
// beneath answers during a change, the fade lands exactly, and winter's snow opens fast.
#include <gtest/gtest.h>

#include "platform/particles.h"
#include "platform/resources.h"
#include "support/world.h"
#include "time/SeasonControl.h"

namespace wl::test {
namespace {

Object& button(World& w) { return *w.find("/Main Camera/seasonButton"); }
// The alpha of this sprite is how black the screen is: 0 is clear and 1 hides everything.
Sprite& overlay(World& w) { return *w.find("/black")->sprite(); }
ParticleEmitter& snow(World& w) { return *w.find("/Main Camera/snow")->particles(); }

// The position is looked up at each tap because the button travels with the camera.
void tapButton(World& w) { w.dragWorld({button(w).position().xy()}); }

// Frames until the overlay is clear and lets the pointer through again; false if it never does.
bool runUntilClear(World& w, double dt = World::kDt, double seconds = 10) {
    // Call this only while the pointer is blocked: it steps a frame before it looks, so with no
    // change running it returns after that one frame. The limit counts simulated seconds, not real
    // ones.
    for (double t = 0; t < seconds; t += dt) {
        w.frame(dt);
        // The alpha is read in the very frame the block lifts, so an overlay that lets the pointer
        // through while still slightly dark also gives false.
        if (!w.scene().pointerBlocked()) return overlay(w).color.a == 0;
    }
    return false;
}

TEST(Season, TheButtonSitsWhereAChildFindsItOnEveryScreenShape) {
    // The list's type comes from its first entry alone, so only that one has to spell out
    // std::pair.
    for (auto [wd, ht] : {std::pair{1280, 720}, {844, 390}, {1024, 768}, {2400, 1080}}) {
        World w(wd, ht);
        w.frame();
        Vec2 v = w.worldToViewport(button(w).position().xy());
        // The button's middle is measured, so 0.04 of the width is added to the 0.05 strip. On a
        // 1280 pixel screen the middle must lie more than about 115 pixels in.
        EXPECT_GT(v.x, 0.05f + 0.04f) << wd << "x" << ht << ": out of the left edge strip";
        EXPECT_LT(v.x, 0.95f - 0.04f) << wd << "x" << ht << ": out of the right edge strip";
        EXPECT_GT(v.y, 0.6f) << wd << "x" << ht << ": high, far from the bottom corners";
        EXPECT_LT(v.y, 0.95f) << wd << "x" << ht;
        // It goes with the view.
        w.find("/Main Camera")->setPosition({-7, 0, 0});
        w.frame();
        EXPECT_NEAR(w.worldToViewport(button(w).position().xy()).x, v.x, 1e-4f);
    }
}

TEST(Season, FirstTapTurnsWinterAndTheButtonShowsSummerSecondTurnsSummer) {
    World w;
    w.frame();
    EXPECT_EQ(w.season(), Season::Summer);
    // The picture shows the season a tap leads to, not the present one.
    EXPECT_EQ(button(w).sprite()->asset->path, "sprite/popup_winter");
    ASSERT_FALSE(w.find("/Main Camera/snow")->activeSelf());
    EXPECT_EQ(w.find("/Pond/rock")->sprite()->asset->path, "sprite/rock");

    tapButton(w);
    EXPECT_EQ(w.soundsPlayed("button"), 1);
    // The block must already be on when the tap returns, since runUntilClear stops at the first
    // unblocked frame.
    EXPECT_TRUE(w.scene().pointerBlocked());
    ASSERT_TRUE(runUntilClear(w));
    EXPECT_EQ(w.season(), Season::Winter);
    EXPECT_EQ(button(w).sprite()->asset->path, "sprite/popup_summer");
    EXPECT_EQ(w.find("/Field/cave")->sprite()->asset->path, "sprite/cave_winter");
    EXPECT_EQ(w.find("/Pond/rock")->sprite()->asset->path, "sprite/rock_winter");
    EXPECT_FALSE(w.find("/Field/groundSummer")->activeSelf());
    EXPECT_TRUE(w.find("/Field/groundWinter")->activeSelf());
    EXPECT_FALSE(w.find("/Field/bush")->activeSelf());
    EXPECT_TRUE(w.find("/Main Camera/snow")->activeSelf());
    for (const char* layer : {"/far/hills", "/near/front"}) {
        EXPECT_FALSE(w.find(std::string(layer) + "Summer")->activeSelf()) << layer;
        EXPECT_TRUE(w.find(std::string(layer) + "Winter")->activeSelf()) << layer;
    }

    // The way back is checked on the same objects, so anything that turned to winter but stayed
    // there shows up here.
    tapButton(w);
    ASSERT_TRUE(runUntilClear(w));
    EXPECT_EQ(w.season(), Season::Summer);
    EXPECT_EQ(button(w).sprite()->asset->path, "sprite/popup_winter");
    EXPECT_EQ(w.find("/Field/cave")->sprite()->asset->path, "sprite/cave");
    EXPECT_EQ(w.find("/Pond/rock")->sprite()->asset->path, "sprite/rock");
    EXPECT_TRUE(w.find("/Field/groundSummer")->activeSelf());
    EXPECT_FALSE(w.find("/Field/groundWinter")->activeSelf());
    EXPECT_TRUE(w.find("/Field/bush")->activeSelf());
    EXPECT_FALSE(w.find("/Main Camera/snow")->activeSelf());
    for (const char* layer : {"/far/hills", "/near/front"}) {
        EXPECT_TRUE(w.find(std::string(layer) + "Summer")->activeSelf()) << layer;
        EXPECT_FALSE(w.find(std::string(layer) + "Winter")->activeSelf()) << layer;
    }
    EXPECT_EQ(w.soundsPlayed("button"), 2);
}

TEST(Season, NoPointerHandlerFiresFromTheTapUntilTheFadeOutEnds) {
    World w;
    w.frame();
    Object& mushroom = *w.named("mushroom").at(0);
    const Vec2 cap = mushroom.transformPoint({0, 0.6f});
    const Vec2 ground{-8, -7.6f};
    tapButton(w);
    int frames = 0;
    // Taps on the mushroom, the button itself and presses on the ground, all through the change.
    while (w.scene().pointerBlocked() && frames < 600) {
        // Since frames grows by 2, the remainders run 0, 2, 1 and the targets come in the order
        // cap, ground, button.
        const Vec2 at = frames % 3 == 0 ? cap : frames % 3 == 1 ? button(w).position().xy() : ground;
        w.dragWorld({at});
        frames += 2;
    }
    ASSERT_FALSE(w.scene().pointerBlocked()) << "the change ends";
    // More than 200 frames means at least 100 taps, so the silence checked below isn't due to a
    // change too short to be tapped.
    EXPECT_GT(frames, 200) << "about 3.5 seconds of taps";
    EXPECT_EQ(w.season(), Season::Winter) << "one change only";
    EXPECT_EQ(w.soundsPlayed("button"), 1);
    EXPECT_EQ(w.soundsPlayed("mushroom"), 0);
    EXPECT_TRUE(w.named("sprout(Clone)").empty()) << "no seedling from a press on the ground";
    // Once clear, taps reach the scene again.
    w.dragWorld({cap});
    // This also shows that the cap point really hits the mushroom, so the count of 0 above was not
    // a miss.
    EXPECT_EQ(w.soundsPlayed("mushroom"), 1);
}

TEST(Season, TheFadeLandsExactlyOnOneAndZeroWhateverTheFrameTime) {
    // The steps run from a smooth 60 frames a second to 2.5 s in one frame, where a fade that
    // isn't clamped would overshoot its end.
    for (double dt : {1.0 / 60, 1.0 / 7, 0.3, 0.7, 2.5}) {
        SCOPED_TRACE(dt);
        World w;
        w.frame();
        overlay(w).color = {0.8f, 0.2f, 0.1f, 0};  // authored in another colour: it ends black
        tapButton(w);
        // turnedOnBlack starts true and can only be cleared, so it would also hold if the season
        // never turned; the check for winter after the loop rules that out.
        bool sawBlack = false, turnedOnBlack = true;
        Season before = w.season();
        for (int i = 0; i < 400 && w.scene().pointerBlocked(); ++i) {
            w.frame(dt);
            const Color c = overlay(w).color;
            ASSERT_GE(c.a, 0.0f);
            ASSERT_LE(c.a, 1.0f);
            sawBlack |= c.a == 1.0f;
            if (w.season() != before) {
                turnedOnBlack &= c.a == 1.0f;
                before = w.season();
            }
        }
        EXPECT_TRUE(sawBlack);
        EXPECT_TRUE(turnedOnBlack) << "the season turns only while the screen is fully black";
        EXPECT_EQ(w.season(), Season::Winter);
        EXPECT_FALSE(w.scene().pointerBlocked());
        const Color c = overlay(w).color;
        EXPECT_EQ(c.a, 0.0f);
        EXPECT_EQ(c.r, 0.0f);
        EXPECT_EQ(c.g, 0.0f);
        EXPECT_EQ(c.b, 0.0f);
    }
}

TEST(Season, WinterSnowRunsTenTimesAsFastForOneAndAHalfSecondsThenAtOne) {
    World w;
    w.frame();
    tapButton(w);
    int frame = 0, turnedAt = -1;
    std::vector<std::pair<int, float>> speeds;  // frames after the turn, speed
    while (w.scene().pointerBlocked() && frame < 600) {
        w.frame();
        ++frame;
        // The turn is noted before the speed is stored, so the frame of the turn itself is
        // recorded as 0.
        if (turnedAt < 0 && w.season() == Season::Winter) turnedAt = frame;
        if (turnedAt >= 0) speeds.push_back({frame - turnedAt, snow(w).simulationSpeed});
    }
    ASSERT_GE(turnedAt, 0);
    // With over 100 entries the list reaches past frame 91, so both speeds below are really
    // tested.
    ASSERT_GT(speeds.size(), 100u);
    for (auto [after, speed] : speeds) {
        // At 60 frames a second, 1.5 s is 90 frames. Frames 89 to 91 are left unchecked, so the
        // switch may fall a frame early or late.
        if (after < 89) EXPECT_EQ(speed, 10.0f) << after << " frames after the turn";
        if (after > 91) EXPECT_EQ(speed, 1.0f) << after << " frames after the turn";
    }
    EXPECT_GT(snow(w).count(), 100) << "the view is already full of snow when it clears";
}

}  // namespace
}  // namespace wl::test
