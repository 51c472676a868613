// The review card shown to parents on later runs: its buttons sit inside it, are big enough for
// a thumb on a phone, the store button shows that it wants holding, and play stops behind it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/animator.h"
#include "platform/resources.h"
#include "support/world.h"

namespace wl::test {
namespace {

std::string laterRunStore(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("woodland-card-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string f = (dir / name).string();
    std::ofstream(f, std::ios::trunc) << "{\"TUTORIAL\": 3}";
    return f;
}

Object* popup(World& w) { return w.find("/Main Camera/popup"); }

// The drawn card inside popup.svg (1000 x 600): x 16 to 984, y 12 to 578 from the top, corners
// of radius 58. True if the circle lies on the card.
bool onCard(World& w, Vec2 centre, float radius) {
    Object* card = popup(w);
    Vec2 size = card->sprite()->asset->sizeUnits;
    Vec3 s = card->lossyScale();
    float u = size.x * s.x / 1000;  // world units per SVG unit
    Vec2 c = card->position().xy();
    float left = c.x + (16 - 500) * u, right = c.x + (984 - 500) * u;
    float top = c.y + (300 - 12) * u, bottom = c.y + (300 - 578) * u;
    float r = 58 * u;
    // The card shrunk by the circle's radius (a rounded box with smaller corners): where the
    // circle's centre may be.
    float rr = std::max(r - radius, 0.0f);
    left += radius + rr, right -= radius + rr, bottom += radius + rr, top -= radius + rr;
    if (left > right || bottom > top) return false;
    Vec2 q{std::clamp(centre.x, left, right), std::clamp(centre.y, bottom, top)};
    return distance(centre, q) <= rr + 1e-4f;
}

// The visible radius of a round sprite: its drawn circle over its picture's half width.
float drawnRadius(Object* o, float circleOverHalf) {
    return o->sprite()->asset->sizeUnits.x * 0.5f * o->lossyScale().x * circleOverHalf;
}

TEST(ReviewCard, ButtonsAndTheHoldRingLieInsideTheCard) {
    World w(1280, 720, 1, laterRunStore("inside.json"));
    w.frame();
    ASSERT_TRUE(popup(w)->activeSelf());
    Object* submit = w.find("/Main Camera/popup/submit");
    Object* ring = w.find("/Main Camera/popup/submit/ring");
    Object* cancel = w.find("/Main Camera/popup/cancel");
    // Buttons: a circle of radius 87 (84 and half the stroke) in 180; the ring: 109 in 220.
    EXPECT_TRUE(onCard(w, submit->position().xy(), drawnRadius(submit, 87.0f / 90)));
    EXPECT_TRUE(onCard(w, cancel->position().xy(), drawnRadius(cancel, 87.0f / 90)));
    EXPECT_TRUE(onCard(w, ring->position().xy(), drawnRadius(ring, 109.0f / 110)));
}

// 844 x 390 is a phone held sideways, one pixel to one CSS pixel.
TEST(ReviewCard, ButtonsAreAThumbWideOnAPhone) {
    World w(844, 390, 1, laterRunStore("phone.json"));
    w.frame();
    float ppu = w.scene().camera().pixelsPerUnit();
    for (const char* b : {"/Main Camera/popup/submit", "/Main Camera/popup/cancel"}) {
        SCOPED_TRACE(b);
        Object* o = w.find(b);
        EXPECT_GE(2 * drawnRadius(o, 84.0f / 90) * ppu, 48) << "drawn button";
        EXPECT_GE(2 * o->collider()->radius * o->lossyScale().x * ppu, 48) << "what takes the press";
    }
}

TEST(ReviewCard, TheStoreButtonShowsAHandHoldingItUntilItIsHeld) {
    World w(1280, 720, 1, laterRunStore("cue.json"));
    w.frame();
    Object* submit = w.find("/Main Camera/popup/submit");
    Object* ring = submit->find("ring");
    Object* hand = ring->find("holdHand");
    ASSERT_NE(hand, nullptr);
    // Untouched, the ring keeps filling a little and emptying, with a hand pressing on it.
    std::set<std::string> shown;
    for (int f = 0; f < 150; ++f) {
        w.frame();
        shown.insert(ring->sprite()->asset->path);
        EXPECT_TRUE(hand->activeInHierarchy()) << f;
    }
    EXPECT_TRUE(shown.count("sprite/ring_0") && shown.count("sprite/ring_2")) << "the idle ring shows a fill starting";
    EXPECT_FALSE(shown.count("sprite/ring_8")) << "but never a full one";
    // Held: the real fill, and the hand steps aside for the finger.
    Vec2 v = w.worldToViewport(submit->position().xy());
    w.down(v);
    w.frames(3);
    EXPECT_EQ(ring->animator()->state(), "fill");
    EXPECT_FALSE(hand->activeInHierarchy());
    w.up(v);
    w.frames(3);
    EXPECT_TRUE(hand->activeInHierarchy());
}

TEST(ReviewCard, NothingBehindTheCardTakesAPress) {
    World w(1280, 720, 1, laterRunStore("modal.json"));
    w.frame();
    ASSERT_TRUE(popup(w)->activeSelf());
    auto grow = [&](float x) {
        std::vector<Vec2> vp;
        for (float y : {-8.5f, -7.0f, -5.5f, -4.0f}) vp.push_back(w.worldToViewport({x, y}));
        w.drag(vp);
    };
    auto camX = [&] { return w.find("/Main Camera")->position().x; };
    struct Case { const char* where; float x; };
    for (Case c : {Case{"under the card", 0}, Case{"beside it", -12}, Case{"far from it", 14}}) {
        SCOPED_TRACE(c.where);
        grow(c.x);
        EXPECT_TRUE(w.named("tree").empty()) << "a tree grew behind the card";
    }
    // A swipe from the right strip.
    w.drag({{0.98f, 0.5f}, {0.8f, 0.5f}, {0.6f, 0.5f}});
    w.frames(10);
    EXPECT_FLOAT_EQ(camX(), 0) << "the view moved behind the card";
    // Once it is closed, play goes on.
    Object* cancel = w.find("/Main Camera/popup/cancel");
    Vec2 v = w.worldToViewport(cancel->position().xy());
    w.down(v);
    w.frame();
    w.up(v);
    w.frames(2);
    ASSERT_FALSE(popup(w)->activeSelf());
    grow(-12);
    EXPECT_FALSE(w.named("tree").empty());
}

}  // namespace
}  // namespace wl::test
