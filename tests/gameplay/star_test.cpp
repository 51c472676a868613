// Stars: lighting up, shooting when tapped, the morning fade, parking in winter.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "time/HourControl.h"
#include "time/SeasonControl.h"
#include "time/StarControl.h"
#include "support/world.h"

namespace wl::test {
namespace {

// Runs to nightfall: the stars are made on frame 2401.
std::vector<Object*> night(World& w) {
    w.frames(2401);
    return w.named("star(Clone)");
}

void tap(World& w, Object* star) {
    Vec2 v = w.worldToViewport(star->position().xy());
    w.down(v);
    w.frame();
    w.up(v);
    w.frame();
}

TEST(Stars, EachLightsUpBetweenOneAndAHalfAndThreeSeconds) {
    World w;
    auto stars = night(w);
    ASSERT_EQ(stars.size(), 50u);
    std::vector<int> litAt(50, -1);
    for (int f = 1; f <= 200; ++f) {
        w.frame();
        for (size_t i = 0; i < stars.size(); ++i)
            if (litAt[i] < 0 && stars[i]->sprite()->shown) litAt[i] = f;
    }
    for (size_t i = 0; i < stars.size(); ++i) {
        EXPECT_GE(litAt[i], 90) << i;   // 1.5 s
        EXPECT_LE(litAt[i], 181) << i;  // 3 s, plus the frame the star starts on
        // Where the cloud hides it, a star takes no taps.
        EXPECT_EQ(stars[i]->collider()->enabled(), !w.scene().physics().queryPoint(stars[i]->position().xy(), kDefaultQueryMask, 10)) << i;
    }
}

TEST(Stars, ATappedStarShootsDownLeftWithItsTrailAndGoesBelowMinus27) {
    World w;
    auto stars = night(w);
    w.frames(200);
    // The star nearest the middle of the view of those the cloud does not hide.
    auto reachable = [&](Object* s) {
        Collider* c = w.scene().physics().queryPoint(s->position().xy());
        return c && w.scene().physics().ownerOf(c) == s;
    };
    Object* star = nullptr;
    for (Object* s : stars)
        if (std::abs(s->position().x) < 15 && reachable(s) &&
            (!star || std::abs(s->position().x) < std::abs(star->position().x)))
            star = s;
    ASSERT_NE(star, nullptr);
    ObjectRef ref = star;
    Vec3 before = star->position();
    tap(w, star);
    auto* sc = star->behaviour<StarControl>();
    ASSERT_TRUE(sc->shooting());
    ObjectRef trail = sc->trail();
    ASSERT_TRUE(trail.alive());
    EXPECT_EQ(trail->parent(), w.find("/sky"));
    EXPECT_EQ(w.soundsPlayed("star"), 1);
    w.frames(30);
    Vec3 after = star->position();
    EXPECT_LT(after.x, before.x);
    EXPECT_LT(after.y, before.y);
    EXPECT_NEAR((before.x - after.x) / (before.y - after.y), 5.0f / 3.5f, 1e-2);
    EXPECT_EQ(trail->position(), star->position());
    // A second tap does nothing.
    tap(w, star);
    EXPECT_EQ(w.soundsPlayed("star"), 1);
    // It flies until its x passes -27, then goes with its trail.
    for (int i = 0; i < 60 * 20 && ref.alive(); ++i) {
        if (ref->position().x < -27) ADD_FAILURE() << "still alive past -27";
        w.frame();
    }
    EXPECT_FALSE(ref.alive());
    EXPECT_FALSE(trail.alive());
}

// At 30 frames a second the trail makes particles in the frame it is made: none may be born
// away from the star (the template's own place is the world's origin).
TEST(Stars, ATappedStarsTrailIsBornAtTheStar) {
    World w;
    constexpr double kSlow = 1.0 / 30;
    w.frames(2401);
    w.frames(100, kSlow);
    Object* star = nullptr;
    for (Object* s : w.named("star(Clone)"))
        if (std::abs(s->position().x) > 3 && std::abs(s->position().x) < 12 && s->sprite()->shown) star = s;
    ASSERT_NE(star, nullptr);
    w.down(w.worldToViewport(star->position().xy()));
    w.frame(kSlow);
    ObjectRef trail = star->behaviour<StarControl>()->trail();
    ASSERT_TRUE(trail.alive());
    EXPECT_EQ(trail->position(), star->position()) << "made at the star";
    for (int f = 0; f < 4; ++f) {
        const ParticleEmitter& pe = *trail->particles();
        for (const Particle& p : pe.particles())
            EXPECT_LT(distance(pe.worldPosition(p), star->position().xy()), 1.5f) << "a stray sparkle, frame " << f;
        w.frame(kSlow);
    }
}

// What the scene hands a canvas, in order: the picture of each draw.
struct DrawOrder : Canvas {
    std::vector<const SpriteAsset*> drawn;
    std::vector<Color> tints;
    int width() const override { return 1280; }
    int height() const override { return 720; }
    void begin(Color, const Rect&) override { drawn.clear(), tints.clear(); }
    void draw(const SpriteAsset& s, float, const Quad&, Color tint) override { drawn.push_back(&s), tints.push_back(tint); }
    void drawPoints(const Vec2*, int, Color) override {}
    void end() override {}
    bool screenshot(const std::string&, std::string&) override { return false; }
    size_t first(const std::string& path) const {
        for (size_t i = 0; i < drawn.size(); ++i) if (drawn[i]->path == path) return i;
        return drawn.size();
    }
    size_t last(const std::string& path) const {
        size_t at = drawn.size();
        for (size_t i = 0; i < drawn.size(); ++i) if (drawn[i]->path == path) at = i;
        return at;
    }
};

// The star that stands nearest the cloud's middle, moved there.
Object* starBehindTheCloud(World& w, const std::vector<Object*>& stars) {
    Object* star = stars.front();
    star->setPosition({w.find("/cloud")->position().x, w.find("/cloud")->position().y, star->position().z});
    return star;
}

// Stars hang in the sky: drawn behind the moon, the hills and the cloud, which hides them wholly
// at night, yet they stand in front of where no leaf cluster may grow.
TEST(Stars, AreDrawnBehindTheMoonAndTheCloudWhichHidesThem) {
    World w;
    auto stars = night(w);
    w.frames(200);
    ASSERT_FALSE(stars.empty());
    DrawOrder canvas;
    drawScene(w.scene(), canvas);
    const size_t lastStar = canvas.last("sprite/star"), cloud = canvas.first("sprite/cloud");
    ASSERT_LT(lastStar, canvas.drawn.size());
    EXPECT_LT(lastStar, canvas.first("sprite/moon"));
    EXPECT_LT(lastStar, canvas.first("sprite/hills"));
    ASSERT_LT(cloud, canvas.drawn.size());
    EXPECT_LT(lastStar, cloud);
    EXPECT_EQ(canvas.tints[cloud].a, 1) << "no star shows through the night cloud";
    for (Object* s : stars) EXPECT_LT(s->position().z, 10) << "in front of the sky's colliders";
}

// A tree's tip that ends on a star grows its leaves; a press on the cloud where a star hides
// behind it is the cloud's.
TEST(Stars, ALeafGrowsOverAStarAndTheCloudTakesTapsOverOne) {
    World w;
    auto stars = night(w);
    w.frames(200);
    Object* star = stars.front();
    // Clear of the cloud, on the far side of the view from it.
    const float x = w.find("/cloud")->position().x > 0 ? -8.0f : 8.0f;
    star->setPosition({x, 4.5f, star->position().z});
    w.frame();
    ASSERT_TRUE(star->collider()->enabled());
    std::vector<Vec2> path;
    for (int i = 0; i <= 16; ++i) path.push_back({x, -8.5f + 0.8125f * float(i)});
    w.dragWorld(path);
    EXPECT_EQ(w.scene().countActiveByTag("leaf"), 1) << "the tip over the star at (" << x << ", 4.5)";

    // The view on the cloud, wherever its drift has taken it.
    Object* cam = w.find("/Main Camera");
    cam->setPosition({std::clamp(w.find("/cloud")->position().x, -7.0f, 7.0f), 0, 0});
    w.frame();
    Object* hidden = starBehindTheCloud(w, stars);
    w.frame();
    EXPECT_FALSE(hidden->collider()->enabled());
    Vec2 v = w.worldToViewport(hidden->position().xy());
    w.down(v);
    w.frame();
    w.up(v);
    w.frame();
    EXPECT_FALSE(hidden->behaviour<StarControl>()->shooting());
    EXPECT_TRUE(w.raining()) << "the tap reached the cloud";
    hidden->setPosition({-12, 7, hidden->position().z});
    w.frame();
    EXPECT_TRUE(hidden->collider()->enabled()) << "tappable again once the cloud has passed";
}

TEST(Stars, FadeOutInTheMorningAndAreGone) {
    World w;
    auto stars = night(w);
    ObjectRef first = stars[0];
    w.frames(1200 - 1);  // to the last frame of the night
    ASSERT_EQ(w.hour(), Hour::Night);
    ASSERT_TRUE(first.alive());
    w.frame();
    ASSERT_EQ(w.hour(), Hour::Morning);
    w.frames(60);
    ASSERT_TRUE(first.alive());
    EXPECT_NEAR(first->sprite()->color.a, 0.5f, 0.01f);
    EXPECT_FALSE(first->collider()->enabled());
    w.frames(62);
    EXPECT_TRUE(w.named("star(Clone)").empty());
    // The next night brings fifty new ones.
    w.frames(60 * 60);
    EXPECT_EQ(w.named("star(Clone)").size(), 50u);
}

TEST(Stars, AShootingStarKeepsFlyingIntoTheMorning) {
    World w;
    auto stars = night(w);
    w.frames(200);
    // The rightmost visible star has the longest way to go.
    Object* star = nullptr;
    for (Object* s : stars)
        if (s->position().x < 17 && (!star || s->position().x > star->position().x)) star = s;
    ObjectRef ref = star;
    w.frames(1200 - 200 - 2 - 2 - 60);  // tap it a second before the morning
    tap(w, star);
    ASSERT_TRUE(star->behaviour<StarControl>()->shooting());
    w.frames(60 + 130);
    ASSERT_EQ(w.hour(), Hour::Morning);
    EXPECT_TRUE(ref.alive()) << "not faded: it is shooting";
    EXPECT_EQ(ref->sprite()->color.a, 1);
}

TEST(Stars, WinterRemovesShootingStarsAndParksTheRest) {
    World w;
    auto stars = night(w);
    w.frames(200);
    Object* shooter = nullptr;
    for (Object* s : stars)
        if (std::abs(s->position().x) < 15) { shooter = s; break; }
    ObjectRef shot = shooter;
    tap(w, shooter);
    ObjectRef trail = shooter->behaviour<StarControl>()->trail();
    Object* still = stars[0] == shooter ? stars[1] : stars[0];
    Vec3 home = still->localPosition();
    w.season() = Season::Winter;
    w.frame();
    EXPECT_FALSE(shot.alive());
    EXPECT_FALSE(trail.alive());
    EXPECT_EQ(still->localPosition(), (Vec3{0, 100, 0}));
    w.season() = Season::Summer;
    w.frame();
    EXPECT_EQ(still->localPosition(), home);
}

}  // namespace
}  // namespace wl::test
