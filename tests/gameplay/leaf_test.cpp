// Leaf clusters through frames and taps: a nut in summer, a snowfall and a fade in winter, and
// the picture following the season.
#include <gtest/gtest.h>

#include "platform/animator.h"
#include "platform/resources.h"
#include "support/world.h"
#include "time/SeasonControl.h"

namespace wl::test {
namespace {

// A trunk from the ground with one cluster of scale 1.8 on its tip at (0, -6).
Object* growCluster(World& w) {
    w.frame();
    w.dragWorld({{0, -7.5f}, {0, -6.0f}});
    w.frame();  // the cluster's first frame: it starts
    auto leaves = w.scene().findActiveByTag("leaf");
    return leaves.size() == 1 ? leaves[0] : nullptr;
}

// A cluster grown in summer, after the season has turned to winter.
Object* grownThenWinter(World& w) {
    Object* cluster = growCluster(w);
    w.runFor(0.6);
    w.season() = Season::Winter;
    w.frame();
    return cluster;
}

// A tap high on the cluster, clear of the nuts that fall from its markers and pile up below it.
void tapCluster(World& w, Object& cluster) {
    Vec3 c = cluster.position();
    w.dragWorld({{c.x + 0.4f, c.y + 1.0f}});
}

float opacity(Object& cluster) { return cluster.find("body")->sprite()->color.a; }
const SpriteAsset* picture(Object& cluster) { return cluster.find("body")->sprite()->asset; }
const SpriteAsset* sprite(World& w, const char* path) { return w.scene().resources().sprite(path); }

TEST(Leaves, ASummerTapMakesOneNutAtAMarkerAtHalfTheClustersScale) {
    World w;
    Object* cluster = growCluster(w);
    ASSERT_NE(cluster, nullptr);
    ASSERT_FLOAT_EQ(cluster->localScale().x, 1.8f);
    w.runFor(0.6);
    EXPECT_EQ(cluster->animator()->state(), "idle") << "grown in";
    for (int tap = 1; tap <= 6; ++tap) {
        SCOPED_TRACE(tap);
        tapCluster(w, *cluster);
        auto nuts = w.scene().findActiveByTag("nut");
        ASSERT_EQ(int(nuts.size()), tap);
        Object& nut = *nuts.back();
        EXPECT_FLOAT_EQ(nut.localScale().x, 0.9f);
        EXPECT_FLOAT_EQ(nut.localScale().y, 0.9f);
        int atMarker = 0;
        for (int n = 1; n <= 5; ++n) {
            Vec3 m = cluster->find("nut (" + std::to_string(n) + ")")->position();
            atMarker += distance(m.xy(), nut.position().xy()) < 1e-4f;
        }
        EXPECT_EQ(atMarker, 1) << "made where one of the five markers is";
        EXPECT_EQ(w.soundsPlayed("leaf"), tap);
        EXPECT_EQ(cluster->animator()->state(), "drop");
        EXPECT_TRUE(w.named("snowfall(Clone)").empty());
        w.runFor(0.2);
    }
}

TEST(Leaves, AWinterTapShakesDownOneSnowfallAndTheClusterIgnoresTapsUntilItIsBack) {
    World w;
    Object* cluster = grownThenWinter(w);
    ASSERT_NE(cluster, nullptr);
    EXPECT_EQ(picture(*cluster), sprite(w, "sprite/leaf_winter"));
    tapCluster(w, *cluster);
    auto snow = w.named("snowfall(Clone)");
    ASSERT_EQ(snow.size(), 1u);
    EXPECT_FLOAT_EQ(snow[0]->localScale().x, 1.8f);
    EXPECT_FLOAT_EQ(snow[0]->localScale().z, 1.8f);
    EXPECT_EQ(distance(snow[0]->position().xy(), cluster->position().xy()), 0);
    EXPECT_TRUE(w.scene().findActiveByTag("nut").empty());
    EXPECT_EQ(w.soundsPlayed("leaf"), 1);
    EXPECT_EQ(cluster->animator()->state(), "drop");
    EXPECT_FALSE(cluster->collider()->enabled());
    w.runFor(1.05);
    EXPECT_EQ(opacity(*cluster), 0.0f) << "gone after about a second";
    // Gone for three seconds and fading back for one: taps reach nothing of the cluster.
    for (int i = 0; i < 7; ++i) {
        tapCluster(w, *cluster);
        w.runFor(0.5);
    }
    EXPECT_EQ(w.named("snowfall(Clone)").size(), 1u);
    EXPECT_EQ(w.soundsPlayed("leaf"), 1);
    w.runFor(0.6);
    EXPECT_EQ(opacity(*cluster), 1.0f);
    EXPECT_TRUE(cluster->collider()->enabled());
    tapCluster(w, *cluster);
    EXPECT_EQ(w.soundsPlayed("leaf"), 2) << "reacts again once back";
    EXPECT_FALSE(cluster->collider()->enabled()) << "and shakes off its snow again";
}

TEST(Leaves, AClusterMadeInWinterFadesInOverASecondWithTheWinterPicture) {
    World w;
    w.season() = Season::Winter;
    Object* cluster = growCluster(w);
    ASSERT_NE(cluster, nullptr);
    EXPECT_EQ(picture(*cluster), sprite(w, "sprite/leaf_winter"));
    EXPECT_LT(opacity(*cluster), 0.1f);
    w.runFor(0.5);
    EXPECT_GT(opacity(*cluster), 0.3f);
    EXPECT_LT(opacity(*cluster), 0.7f);
    w.runFor(0.55);
    EXPECT_EQ(opacity(*cluster), 1.0f);
    EXPECT_NE(cluster->animator()->state(), "new") << "no grow-in in winter";
}

TEST(Leaves, SummerShowsAShakenClusterAtOnceWithItsPictureAndCollider) {
    World w;
    Object* cluster = grownThenWinter(w);
    ASSERT_NE(cluster, nullptr);
    tapCluster(w, *cluster);
    w.runFor(1.5);
    ASSERT_EQ(opacity(*cluster), 0.0f);
    w.season() = Season::Summer;
    w.frame();
    EXPECT_EQ(opacity(*cluster), 1.0f);
    EXPECT_EQ(picture(*cluster), sprite(w, "sprite/leaf"));
    EXPECT_TRUE(cluster->collider()->enabled());
    w.runFor(5);
    EXPECT_EQ(opacity(*cluster), 1.0f) << "the shake-off was stopped, not just overtaken";
    tapCluster(w, *cluster);
    EXPECT_EQ(w.scene().findActiveByTag("nut").size(), 1u);
}

}  // namespace
}  // namespace wl::test
