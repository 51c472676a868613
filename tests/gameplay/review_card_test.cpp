// The review card shown to parents on later runs: its buttons sit inside it, are big enough for
// a thumb on a phone, nothing on it draws a child to the store button, and play stops behind it.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/animator.h"
#include "platform/resources.h"
#include "support/world.h"

namespace wl::test {
namespace {

std::string laterRunStore(const std::string& name) { return storeFileWith(name, "{\"TUTORIAL\": 3}"); }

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

TEST(ReviewCard, ButtonsLieInsideTheCard) {
    World w(1280, 720, 1, laterRunStore("inside.json"));
    w.frame();
    ASSERT_TRUE(popup(w)->activeSelf());
    // Buttons: a circle of radius 87 (84 and half the stroke) in 180.
    for (const char* b : {"/Main Camera/popup/submit", "/Main Camera/popup/cancel"}) {
        SCOPED_TRACE(b);
        Object* o = w.find(b);
        EXPECT_TRUE(onCard(w, o->position().xy(), drawnRadius(o, 87.0f / 90)));
    }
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

// A hand, a ring or a pulse would lead a child who cannot read straight to the store button: the
// card stays still, and holding the button opens no link.
TEST(ReviewCard, NothingLeadsAChildToTheStoreButton) {
    World w(1280, 720, 1, laterRunStore("still.json"));
    std::vector<std::string> opened;
    w.scene().system().openUrl = [&](const std::string& url) { opened.push_back(url); };
    w.frame();
    std::vector<Object*> card{popup(w)};
    for (size_t i = 0; i < card.size(); ++i)
        for (Object* c : card[i]->children()) card.push_back(c);
    EXPECT_EQ(card.size(), 3u) << "the card, its store button and its x, nothing more";
    struct Look {
        Vec3 position, scale;
        const SpriteAsset* sprite;
        Color color;
        bool active;
    };
    auto look = [&] {
        std::vector<Look> all;
        for (Object* o : card) all.push_back({o->position(), o->lossyScale(), o->sprite()->asset, o->sprite()->color, o->activeInHierarchy()});
        return all;
    };
    auto same = [](const std::vector<Look>& a, const std::vector<Look>& b) {
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].position != b[i].position || a[i].scale != b[i].scale || a[i].sprite != b[i].sprite ||
                a[i].color != b[i].color || a[i].active != b[i].active)
                return false;
        return true;
    };
    std::vector<Look> first = look();
    for (Object* o : card) EXPECT_EQ(o->animator(), nullptr) << o->name();
    for (int f = 0; f < 180; ++f) {
        w.frame();
        ASSERT_TRUE(same(first, look())) << "the card changed by itself at frame " << f;
    }
    Vec2 v = w.worldToViewport(w.find("/Main Camera/popup/submit")->position().xy());
    w.down(v);
    w.frames(180);
    EXPECT_TRUE(opened.empty()) << "a hold opened the link";
    w.up(v);
    w.frame();
    EXPECT_TRUE(opened.empty());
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
