// Flowers: four petal colours, a wiggle and a sound at every tap for a minute, the ending, and
// winter taking them all.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "platform/animator.h"
#include "platform/resources.h"
#include "time/SeasonControl.h"
#include "weather/FlowerControl.h"
#include "support/world.h"

namespace wl::test {
namespace {

// A flower where the rain would make one, after its first frame.
ObjectRef newFlower(World& w, float x = 2) {
    const Template* t = w.scene().resources().findTemplate("flower");
    EXPECT_NE(t, nullptr);
    ObjectRef f = &w.scene().instantiate(*t, {x, -7.2f, -4}, {0, 0, 0});
    w.frame();
    return f;
}

void tap(World& w, Object& flower) {
    // The middle of the bloom: the petal sits 1.1 above the foot.
    Vec2 v = w.worldToViewport(flower.position().xy() + Vec2{0, 1.1f});
    w.down(v);
    w.frame();
    w.up(v);
    w.frame();
}

TEST(Flowers, PetalsTakeTheFourColoursAboutEquallyOften) {
    World w;
    std::map<std::tuple<int, int, int>, int> seen;
    std::vector<ObjectRef> made;
    for (int i = 0; i < 400; ++i) {
        ObjectRef f = newFlower(w);
        Color c = f->find("petal")->sprite()->color;
        EXPECT_EQ(c.a, 1.0f);
        ++seen[{int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))}];
        made.push_back(f);
        if (made.size() > 40) w.scene().destroy(*made[made.size() - 41].get());
    }
    std::map<std::tuple<int, int, int>, int> want{
        {{242, 155, 118}, 100}, {{241, 158, 194}, 100}, {{250, 205, 137}, 100}, {{136, 171, 218}, 100}};
    ASSERT_EQ(seen.size(), 4u);
    for (auto& [rgb, n] : seen) {
        ASSERT_TRUE(want.count(rgb)) << std::get<0>(rgb) << "," << std::get<1>(rgb) << "," << std::get<2>(rgb);
        EXPECT_GT(n, 65);
        EXPECT_LT(n, 135);
    }
}

TEST(Flowers, EveryTapInTheFirstMinuteWigglesAndSounds) {
    World w;
    Object& f = *newFlower(w).get();
    w.runFor(1);
    for (int i = 1; i <= 5; ++i) {
        tap(w, f);
        EXPECT_EQ(w.soundsPlayed("flower"), i);
        EXPECT_EQ(f.animator()->state(), "touch") << i;
        w.runFor(1);
        EXPECT_EQ(f.animator()->state(), "idle") << "the wiggle ends by itself";
    }
}

TEST(Flowers, AfterAMinuteTheyEndAndGoASecondLater) {
    World w;
    ObjectRef ref = newFlower(w);
    Object& f = *ref.get();
    w.runFor(59.9);
    ASSERT_TRUE(f.collider()->enabled());
    w.runFor(0.2);
    EXPECT_EQ(f.animator()->state(), "end");
    EXPECT_FALSE(f.collider()->enabled());
    tap(w, f);
    EXPECT_EQ(w.soundsPlayed("flower"), 0) << "no taps during its ending";
    EXPECT_EQ(f.animator()->state(), "end");
    w.runFor(0.8);  // 60.93 s
    EXPECT_TRUE(ref.alive()) << "its ending lasts a second";
    w.runFor(0.1);
    EXPECT_FALSE(ref.alive()) << "gone 61 s after it started";
}

TEST(Flowers, WinterTakesThemAllAtOnce) {
    World w;
    std::vector<ObjectRef> flowers;
    for (float x : {-8.0f, 0.0f, 12.0f}) flowers.push_back(newFlower(w, x));
    w.runFor(2);
    w.season() = Season::Winter;
    w.frame();
    for (auto& f : flowers) EXPECT_FALSE(f.alive());
    // A flower that comes up in winter goes on its first frame.
    ObjectRef late = newFlower(w);
    EXPECT_FALSE(late.alive());
}

}  // namespace
}  // namespace wl::test
