// The mushroom through frames: taps and bumps each answered once, and its winter look.
#include <gtest/gtest.h>

#include "platform/animator.h"
#include "platform/resources.h"
#include "support/world.h"
#include "time/SeasonControl.h"

namespace wl::test {
namespace {

Object& mushroom(World& w) { return *w.named("mushroom").at(0); }

// The top of the mushroom's cap in world units.
Vec2 capTop(World& w) {
    Object& m = mushroom(w);
    const Collider& c = *m.collider();
    return m.transformPoint({c.offset.x, c.offset.y + c.size.y / 2});
}

Object& dropNut(World& w, Vec2 at) {
    Object& nut = w.scene().instantiate(*w.scene().resources().findTemplate("nut"), {at.x, at.y, -5}, {0, 0, 0});
    nut.setLocalScale({0.9f, 0.9f, 1});
    return nut;
}

TEST(Mushroom, StandsOnTheGroundInTheMeadowInFrontOfIt) {
    World w;
    w.frame();
    Object& m = mushroom(w);
    EXPECT_EQ(m.layer(), 11);
    EXPECT_GE(m.position().x, -10);
    EXPECT_LE(m.position().x, 18);
    EXPECT_NEAR(m.position().y, -7, 0.1f);
    EXPECT_LT(m.position().z, -1.5f);
}

TEST(Mushroom, EveryTapBouncesAndSounds) {
    World w;
    w.frame();
    Vec2 p = mushroom(w).transformPoint({0, 0.5f});
    for (int tap = 1; tap <= 3; ++tap) {
        w.dragWorld({p});
        EXPECT_EQ(w.soundsPlayed("mushroom"), tap);
        EXPECT_EQ(mushroom(w).animator()->state(), "hit");
        w.runFor(0.6);
        EXPECT_EQ(mushroom(w).animator()->state(), "idle");
    }
}

TEST(Mushroom, ReactsOncePerCollisionThatBegins) {
    World w;
    w.frame();
    Vec2 top = capTop(w);
    // Two nuts landing in the same step on either side of the cap: two beginnings.
    dropNut(w, {top.x - 0.3f, top.y + 1});
    dropNut(w, {top.x + 0.3f, top.y + 1});
    int landed = 0;
    for (int i = 0; i < 60 && !landed; ++i) {
        w.frame();
        landed = w.soundsPlayed("mushroom");
    }
    EXPECT_EQ(landed, 2) << "both in the same frame";
    EXPECT_EQ(mushroom(w).animator()->state(), "hit");
    // Lying on the cap: a contact that lasts says nothing more.
    w.runFor(3);
    EXPECT_EQ(w.soundsPlayed("mushroom"), 2);
    EXPECT_EQ(w.scene().countActiveByTag("nut"), 2);
    EXPECT_GT(w.scene().findActiveByTag("nut")[0]->position().y, top.y) << "still on the cap";
}

TEST(Mushroom, WearsSnowInWinterAndNotInSummer) {
    World w;
    w.frame();
    Sprite& body = *mushroom(w).find("mushroom_body")->sprite();
    Resources& r = w.scene().resources();
    EXPECT_EQ(body.asset, r.sprite("sprite/mushroom"));
    w.season() = Season::Winter;
    w.frame();
    EXPECT_EQ(body.asset, r.sprite("sprite/mushroom_winter"));
    w.season() = Season::Summer;
    w.frame();
    EXPECT_EQ(body.asset, r.sprite("sprite/mushroom"));
}

}  // namespace
}  // namespace wl::test
