// Start-up: frame settings, the tutorial on the first run, the review prompt on later runs.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/animator.h"
#include "platform/physics.h"
#include "platform/resources.h"
#include "support/world.h"

namespace wl::test {
namespace {

// Builds a World for each case, runs it frame by frame with scripted touches, keys and screen
// sizes, then checks the scene objects, the store and the sounds played. The tests meet the
// start-up logic through the store file given to a World: the TUTORIAL value in it decides whether
// the tutorial or the prompt appears. That value becomes 1 when the tutorial ends and goes up by
// one at a later start. The first frame has to run before the objects are checked, since the
// start-up work shows its results only then.
Object* popup(World& w) { return w.find("/Main Camera/popup"); }
Object* tutorial(World& w) { return w.find("/tutorial"); }

// Drags up from inside the ground, whose surface is at y = -7, in two steps of 1.5 units. Each
// step is longer than the one unit a segment needs, so one call grows a two-segment trunk with a
// single leaf cluster on its tip.
void growTree(World& w, float x) {
    std::vector<Vec2> vp;
    for (float y : {-7.5f, -6.0f, -4.5f}) vp.push_back(w.worldToViewport({x, y}));
    w.drag(vp);
}

// Press and release each get a frame of their own, so the game sees the pointer down before it
// sees it lifted.
void tapAt(World& w, Object* o) {
    Vec2 v = w.worldToViewport(o->position().xy());
    w.down(v);
    w.frame();
    w.up(v);
    w.frame();
}

TEST(StartUp, SettingsAtCreationAndStart) {
    World w;
    // Checked before any frame has run: these two settings must hold from creation, while those
    // below are read after the first frame.
    EXPECT_FALSE(w.scene().system().vsync);
    EXPECT_EQ(w.scene().system().frameCap, 60);
    w.frame();
    EXPECT_FALSE(w.scene().system().multiTouch);
    EXPECT_FALSE(w.scene().physics().layersCollide(11, 12));
    EXPECT_TRUE(w.scene().physics().layersCollide(11, 10));
}

TEST(StartUp, EdgeObjectsStandAtTheFirstViewsBordersAtAnyAspect) {
    for (auto [width, height] : {std::pair{1280, 720}, std::pair{1024, 768}, std::pair{2400, 1080}}) {
        World w(width, height);
        w.frame();
        // The view reaches 10 units above and below its centre, so half its width is 10 times the
        // aspect: about 17.78 units at 1280 x 720 and 13.33 at 1024 x 768.
        float half = 10.0f * float(width) / float(height);
        EXPECT_NEAR(w.find("/tutorial/rightArea")->position().x, half, 1e-3);
        EXPECT_NEAR(w.find("/tutorial/leftArea")->position().x, -half, 1e-3);
        EXPECT_EQ(w.find("/tutorial/rightArea")->position().y, 0);
    }
}

// A turned phone or a browser gone full screen after the start: the edge objects follow the view.
TEST(StartUp, EdgeObjectsFollowTheViewsBordersWhenTheScreenChangesSize) {
    World w(1280, 720);
    w.frame();
    // One World goes through all the sizes, so the edge objects have to move inwards as well as
    // outwards.
    for (auto [width, height] : {std::pair{2400, 1080}, std::pair{1024, 768}, std::pair{3840, 1080}}) {
        SCOPED_TRACE(width);
        w.scene().resizeScreen(width, height);
        w.frames(2);
        // Beyond the widest aspect the view stops widening, and the edge objects stop with it.
        const float half = 10.0f * std::min(float(width) / float(height), Camera::kWidestAspect);
        EXPECT_NEAR(w.find("/tutorial/rightArea")->position().x, half, 1e-2);
        EXPECT_NEAR(w.find("/tutorial/leftArea")->position().x, -half, 1e-2);
    }
}

// The second hand shows whole, its fingertip inside the right edge strip, at every shape.
TEST(StartUp, TheSwipeHandShowsWholeInsideTheEdgeStrip) {
    for (auto [width, height] : {std::pair{1280, 720}, std::pair{1024, 768}, std::pair{844, 390}, std::pair{2400, 1080},
                                 std::pair{3840, 1080}}) {
        SCOPED_TRACE(width);
        World w(width, height, 1, storeFileWith("hand.json", ""));
        w.frame();
        Object* hand = w.find("/tutorial/rightArea/hand2");
        const Sprite& s = *hand->sprite();
        const float right = w.scene().camera().viewportToWorld({1, 1}).x;
        // World width of the whole picture, blank margins included. The drawn part ends at 112/120
        // of it, or, when flipped, at what was its left end, 24/120.
        const float wide = s.asset->sizeUnits.x * hand->lossyScale().x;
        // The picture's drawn columns, from its left (24 to 112 of 120), mirrored when flipped.
        const float fromPivotToRight = s.flipX ? (s.asset->pivot.x - 24.0f / 120) * wide : (112.0f / 120 - s.asset->pivot.x) * wide;
        for (float x : {-0.7f, -5.3f}) {  // where the animation starts and ends it
            const float tip = w.find("/tutorial/rightArea")->position().x + x;
            EXPECT_LE(tip + fromPivotToRight, right) << "cut off at the right edge";
        }
        const float tip = w.find("/tutorial/rightArea")->position().x + -0.7f;
        // At 1024 x 768 the tip is 0.7 units inside a view 26.67 wide, at about 0.974 across;
        // narrower views bring it closer to the 0.95 limit.
        EXPECT_FALSE(w.scene().camera().worldToViewport({tip, 0}).x < 0.95f) << "the fingertip stands in the edge strip";
    }
}

// On a screen too wide for the view to move three units, the swipe itself ends the tutorial.
TEST(StartUp, TheTutorialEndsOnASwipeWhereTheViewCannotMoveThatFar) {
    for (auto [width, height] : {std::pair{2400, 1080}, std::pair{3840, 1080}}) {
        SCOPED_TRACE(width);
        World w(width, height, 1, storeFileWith("wide.json", ""));
        w.frame();
        growTree(w, -4);
        growTree(w, 4);
        w.frames(2);
        ASSERT_EQ(tutorial(w)->animator()->state(), "stage2");
        // Starts at 0.97, in the right edge strip, where a press grows no tree.
        w.drag({{0.97f, 0.5f}, {0.8f, 0.5f}, {0.6f, 0.5f}, {0.5f, 0.5f}});
        w.frames(60);
        EXPECT_FALSE(tutorial(w)->activeSelf());
        EXPECT_EQ(w.store().get("TUTORIAL"), 1);
    }
}

TEST(StartUp, FirstRunTutorialEndsAfterTwoClustersAndASwipe) {
    World w(1280, 720, 1, storeFileWith("first.json", ""));
    w.frame();
    ASSERT_TRUE(tutorial(w)->activeSelf());
    EXPECT_FALSE(popup(w)->activeSelf());
    Animator* anim = tutorial(w)->animator();
    EXPECT_EQ(anim->state(), "stage1");
    growTree(w, -4);
    w.frames(10);
    EXPECT_EQ(anim->state(), "stage1") << "one cluster is not enough";
    growTree(w, 4);
    w.frames(2);
    EXPECT_EQ(anim->state(), "stage2");
    EXPECT_EQ(w.store().get("TUTORIAL"), 0);
    // Exactly three units is not more than three.
    Object* cam = w.find("/Main Camera");
    // Placing the camera directly tests the limit exactly, which a swipe could not do reliably.
    cam->setPosition({3, 0, 0});
    w.frames(3);
    EXPECT_TRUE(tutorial(w)->activeSelf());
    cam->setPosition({3.01f, 0, 0});
    w.frames(2);
    EXPECT_FALSE(tutorial(w)->activeSelf());
    EXPECT_EQ(w.store().get("TUTORIAL"), 1);
    // A second Store on the same file reads what was written out, not what the running game holds
    // in memory.
    EXPECT_EQ(Store(w.store().file()).get("TUTORIAL"), 1) << "flushed";
    EXPECT_FALSE(popup(w)->activeSelf()) << "never in the same run as the tutorial";
}

TEST(StartUp, LaterRunsCountAndShowThePrompt) {
    World w(1280, 720, 1, storeFileWith("second.json", "{\"TUTORIAL\": 1}"));
    w.frame();
    EXPECT_EQ(w.store().get("TUTORIAL"), 2);
    EXPECT_TRUE(popup(w)->activeSelf());
    EXPECT_FALSE(tutorial(w)->activeSelf());
    EXPECT_EQ(popup(w)->sprite()->asset->path, "sprite/popup");
}

TEST(StartUp, JapaneseShowsTheJapanesePrompt) {
    World w(1280, 720, 1, storeFileWith("jp.json", "{\"TUTORIAL\": 4}"), "ja");
    w.frame();
    EXPECT_TRUE(popup(w)->activeSelf());
    EXPECT_EQ(popup(w)->sprite()->asset->path, "sprite/popup_jp");
}

TEST(StartUp, DeclineClosesThePromptForGood) {
    World w(1280, 720, 1, storeFileWith("cancel.json", "{\"TUTORIAL\": 3}"));
    w.frame();
    tapAt(w, w.find("/Main Camera/popup/cancel"));
    EXPECT_FALSE(popup(w)->activeSelf());
    EXPECT_EQ(w.store().get("REVIEW"), 1);
    EXPECT_EQ(Store(w.store().file()).get("REVIEW"), 1);
    EXPECT_EQ(w.soundsPlayed("button"), 1);
}


// A three-year-old must not miss the hands that show what to do.
TEST(StartUp, TheTutorialsHandsAreLarge) {
    for (auto [wd, ht] : {std::pair{1280, 720}, std::pair{844, 390}}) {
        SCOPED_TRACE(wd);
        World w(wd, ht);
        w.frame();
        float ppu = w.scene().camera().pixelsPerUnit();
        for (const char* path : {"/tutorial/hand1", "/tutorial/rightArea/hand2"}) {
            SCOPED_TRACE(path);
            Object* hand = w.find(path);
            ASSERT_NE(hand, nullptr);
            float tall = hand->sprite()->asset->sizeUnits.y * hand->lossyScale().y * ppu;
            // With a view 20 units high, 0.14 of the screen is 2.8 units: about 101 pixels of 720,
            // or 55 of 390.
            EXPECT_GE(tall / float(ht), 0.14f) << tall << " px tall";
        }
    }
}

TEST(StartUp, HoldingDErasesTheStore) {
    World w(1280, 720, 1, storeFileWith("erase.json", "{\"TUTORIAL\": 7, \"REVIEW\": 1}"));
    w.frame();
    // Going from 7 to 8 proves the saved values were loaded, so the empty store below is the key's
    // doing.
    EXPECT_EQ(w.store().get("TUTORIAL"), 8);
    w.scene().input().queueKey('D', true);
    w.frame();
    EXPECT_TRUE(w.store().values().empty());
    w.scene().input().queueKey('D', false);
    w.frame();
    // Writes the emptied store out before the next World reads the same file.
    w.store().flush();
    World next(1280, 720, 1, w.store().file());
    next.frame();
    EXPECT_TRUE(tutorial(next)->activeSelf()) << "the next start is a first start";
}

}  // namespace
}  // namespace wl::test
