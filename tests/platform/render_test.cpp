// What the scene hands the canvas: order, placement in pixels, tint and shade.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "platform/particles.h"
#include "platform/render.h"
#include "platform/resources.h"
#include "test_scene.h"

namespace wl::test {
namespace {

struct Recording : Canvas {
    struct Draw { std::string sprite; Quad q; Color tint; };
    std::vector<Draw> draws;
    int width() const override { return 800; }
    int height() const override { return 400; }
    void begin(Color, const Rect&) override { draws.clear(); dots.clear(); }
    void draw(const SpriteAsset& s, float, const Quad& q, Color tint) override { draws.push_back({s.path, q, tint}); }
    struct Dots { std::vector<Vec2> at; Color color; size_t afterDraws; };
    std::vector<Dots> dots;
    void drawPoints(const Vec2* p, int n, Color c) override { dots.push_back({{p, p + n}, c, draws.size()}); }
    std::vector<std::string> prepared;
    void prepare(const SpriteAsset& s, float) override { prepared.push_back(s.path); }
    void end() override {}
    bool screenshot(const std::string&, std::string&) override { return false; }
};

SpriteAsset square(const std::string& path, Vec2 pivot) {
    SpriteAsset a;
    a.path = path;
    a.sizeUnits = {1, 1};
    a.pivot = pivot;
    return a;
}

TEST(Drawing, FarToNearThenCreationOrderInTheCamerasLight) {
    TestScene t;
    SpriteAsset near = square("near", {0.5f, 0.5f}), far = square("far", {0.5f, 0.5f}), low = square("low", {0.5f, 0});
    t.scene.camera().light = {0.5f, 0.5f, 1, 1};
    Object& land = t.scene.create("land");
    Object& a = t.scene.create("a", &land);
    a.setPosition({0, 0, 0});
    a.addSprite().asset = &near;
    a.sprite()->color = {1, 0.5f, 1, 0.5f};
    Object& b = t.scene.create("b");
    b.setPosition({1, 1, 5});
    b.addSprite().asset = &far;
    Object& sky = t.scene.create("sky");
    sky.setOwnLight(true);
    Object& c = t.scene.create("c", &sky);
    c.setPosition({0, -2, 0});
    c.addSprite().asset = &low;
    Object& hidden = t.scene.create("hidden");
    hidden.addSprite().asset = &near;
    hidden.sprite()->shown = false;
    Recording canvas;
    drawScene(t.scene, canvas);
    ASSERT_EQ(canvas.draws.size(), 3u);
    EXPECT_EQ(canvas.draws[0].sprite, "far");
    EXPECT_EQ(canvas.draws[1].sprite, "near");
    EXPECT_EQ(canvas.draws[2].sprite, "low");
    // 400 pixels for 20 units: 20 pixels a unit, the view's centre at (400, 200), y down.
    EXPECT_EQ(canvas.draws[0].q.pivot, (Vec2{420, 180}));
    EXPECT_EQ(canvas.draws[0].q.size, (Vec2{20, 20}));
    EXPECT_EQ(canvas.draws[2].q.pivot, (Vec2{400, 240}));
    EXPECT_EQ(canvas.draws[2].q.pivotInQuad, (Vec2{10, 20})) << "a bottom pivot sits at the quad's foot";
    EXPECT_EQ(canvas.draws[1].tint, (Color{0.5f, 0.25f, 1, 0.5f})) << "the light times the sprite's tint";
    EXPECT_EQ(canvas.draws[0].tint, (Color{0.5f, 0.5f, 1, 1})) << "at the top level as beneath another";
    EXPECT_EQ(canvas.draws[2].tint, (Color{1, 1, 1, 1})) << "beneath one that keeps its own light";
}

TEST(Drawing, TurnedAndMirroredSprites) {
    TestScene t;
    SpriteAsset s = square("s", {0.5f, 0});
    Object& o = t.scene.create("o");
    o.setLocalEuler({0, 0, 90});  // counter-clockwise in the world
    o.setLocalScale({-2, 3, 1});
    o.addSprite().asset = &s;
    Recording canvas;
    drawScene(t.scene, canvas);
    ASSERT_EQ(canvas.draws.size(), 1u);
    const Quad& q = canvas.draws[0].q;
    EXPECT_EQ(q.size, (Vec2{40, 60}));
    // A mirrored x with a quarter turn is the same picture as a mirrored y turned the other way.
    float angle = std::fmod(q.angle + 360.0f, 360.0f);
    if (q.flipX) EXPECT_NEAR(angle, 270, 1e-3);
    else EXPECT_TRUE(q.flipY && std::abs(angle - 90) < 1e-3) << angle;
}

// A felled tree: a holder at depth 0 with a branch at 0 and leaves at -5, and an animal at -3
// that stands between them in depth.
struct FelledTree {
    TestScene t;
    SpriteAsset sq = square("sq", {0.5f, 0.5f});
    std::map<Object*, std::string> names;  // before the objects, which enter it as they are made
    Object& before = sprite("before", {0, 0, 0});  // made before the tree, at the tree's depth
    Object& holder = t.scene.create("tree");
    Object& branch = sprite("branch", {0, 0, 0}, &holder);
    Object& leafHolder = t.scene.create("leaf", &holder);
    Object& leaves = sprite("leaves", {0, 0, -5}, &leafHolder);
    Object& animal = sprite("animal", {0.5f, 0, -3});

    Object& sprite(const char* name, Vec3 at, Object* parent = nullptr) {
        Object& o = t.scene.create(name, parent);
        o.setPosition(at);
        o.addSprite().asset = &sq;
        names.emplace(&o, name);
        return o;
    }

    std::vector<std::string> order() {
        Recording canvas;
        // Tell the draws apart by a tint that carries each one's name's index.
        std::vector<Object*> all{&before, &branch, &leaves, &animal};
        for (size_t i = 0; i < all.size(); ++i) all[i]->sprite()->color = {float(i) / 8, 1, 1, 1};
        drawScene(t.scene, canvas);
        std::vector<std::string> out;
        for (auto& d : canvas.draws) out.push_back(names[all[size_t(std::lround(d.tint.r * 8))]]);
        return out;
    }
};

TEST(DrawingSortingGroup, WithoutOneTheDepthsInterleave) {
    FelledTree f;
    EXPECT_EQ(f.order(), (std::vector<std::string>{"before", "branch", "animal", "leaves"}));
}

TEST(DrawingSortingGroup, TheSubtreeDrawsAsOneUnitAtItsRootsDepth) {
    FelledTree f;
    f.holder.addSortingGroup();
    // Inside the group its own order holds; the animal nearer than the group's root is drawn over it all,
    // and what was made before the group at the same depth stays behind it.
    EXPECT_EQ(f.order(), (std::vector<std::string>{"before", "branch", "leaves", "animal"}));
    // The group moves as one when its root goes nearer than the animal.
    f.holder.setPosition({0, 0, -4});
    EXPECT_EQ(f.order(), (std::vector<std::string>{"before", "animal", "branch", "leaves"}));
}

TEST(DrawingSortingGroup, TheOutermostGroupDecides) {
    FelledTree f;
    f.leafHolder.setPosition({0, 0, -5});  // the leaves go to -10 with it
    f.leafHolder.addSortingGroup();  // an inner group alone sorts at its own root's depth
    EXPECT_EQ(f.order(), (std::vector<std::string>{"before", "branch", "animal", "leaves"}));
    f.holder.addSortingGroup();
    EXPECT_EQ(f.order(), (std::vector<std::string>{"before", "branch", "leaves", "animal"}));
}

TEST(Drawing, PointParticlesAreDotsInDepthOrderRunByColourAndOnlyInView) {
    TestScene t;
    SpriteAsset far = square("far", {0.5f, 0.5f}), near = square("near", {0.5f, 0.5f});
    Object& back = t.scene.create("back");
    back.setPosition({0, 0, 5});
    back.addSprite().asset = &far;
    Object& front = t.scene.create("front");
    front.setPosition({0, 0, -5});
    front.addSprite().asset = &near;
    t.scene.camera().light = {1, 1, 1, 0.5f};
    Object& rain = t.scene.create("rain");
    auto e = std::make_unique<ParticleEmitter>();
    e->points = true;  // no sprite at all
    e->emitting = false;
    e->fadeOut = false;
    ParticleEmitter& pe = rain.addParticles(std::move(e));
    auto drop = [&](Vec2 at, Color c) {
        Particle p;
        p.position = at;
        p.lifetime = 100;
        p.color = c;
        pe.live().push_back(p);
    };
    const Color blue{0, 0, 1, 1}, white{1, 1, 1, 1};
    drop({1, 2}, blue);
    drop({-3.25f, -1}, blue);
    drop({25, 0}, blue);  // beyond the view's right edge at x 20
    drop({0, 0}, white);
    Recording canvas;
    drawScene(t.scene, canvas);
    ASSERT_EQ(canvas.draws.size(), 2u);
    ASSERT_EQ(canvas.dots.size(), 2u) << "a run of blue, then one of white";
    EXPECT_EQ(canvas.dots[0].afterDraws, 1u) << "between the far sprite and the near one";
    EXPECT_EQ(canvas.dots[1].afterDraws, 1u);
    // 20 pixels a unit, the view's centre at (400, 200), y down; the camera's light applies.
    EXPECT_EQ(canvas.dots[0].at, (std::vector<Vec2>{{420, 160}, {335, 220}}));
    EXPECT_EQ(canvas.dots[0].color, (Color{0, 0, 1, 0.5f}));
    EXPECT_EQ(canvas.dots[1].at, (std::vector<Vec2>{{400, 200}}));
}

TEST(Drawing, SpritesInViewWithoutATextureArePreparedOnceTallestFirst) {
    TestScene t;
    SpriteAsset low = square("low", {0.5f, 0.5f}), tall = square("tall", {0.5f, 0.5f}), mid = square("mid", {0.5f, 0.5f});
    SpriteAsset away = square("away", {0.5f, 0.5f});
    low.sizeUnits.y = 0.5f;
    tall.sizeUnits.y = 3;
    away.sizeUnits.y = 9;
    for (auto [asset, x] : {std::pair{&low, -2.0f}, {&mid, 0.0f}, {&tall, 2.0f}, {&low, 4.0f}, {&away, 90.0f}}) {
        Object& o = t.scene.create("o");
        o.addSprite().asset = asset;
        o.setPosition({x, 0, 0});
    }
    Recording canvas;
    drawScene(t.scene, canvas);
    EXPECT_EQ(canvas.prepared, (std::vector<std::string>{"tall", "mid", "low"})) << "the one far out of view waits";
}

TEST(Drawing, AFillScreenSpriteCoversTheWholeViewWhereverTheViewIs) {
    TestScene t;
    SpriteAsset black = square("black", {0.5f, 0.5f});
    black.sizeUnits = {2, 3};
    SpriteAsset footed = square("footed", {0.25f, 0});
    Object& o = t.scene.create("overlay");
    o.setPosition({100, -40, -60});  // far out of view: its place does not count
    o.addSprite().asset = &black;
    o.sprite()->fillScreen = true;
    o.sprite()->color = {0, 0, 0, 0.5f};
    Object& f = t.scene.create("footed");
    f.addSprite().asset = &footed;
    f.sprite()->fillScreen = true;
    f.setPosition({0, 0, -70});
    Object& cam = t.scene.create("camera");
    cam.setPosition({7, 3, 0});
    t.scene.camera().object = &cam;
    Recording canvas;
    drawScene(t.scene, canvas);
    ASSERT_EQ(canvas.draws.size(), 2u);
    for (auto& d : canvas.draws) {
        const Quad& q = d.q;
        EXPECT_NEAR(q.pivot.x - q.pivotInQuad.x, 0, 1e-3) << d.sprite;
        EXPECT_NEAR(q.pivot.y - q.pivotInQuad.y, 0, 1e-3) << d.sprite;
        EXPECT_NEAR(q.size.x, 800, 1e-3) << d.sprite;
        EXPECT_NEAR(q.size.y, 400, 1e-3) << d.sprite;
    }
    EXPECT_EQ(canvas.draws[0].sprite, "black") << "still ordered by its depth: -60 lies behind -70";
    EXPECT_EQ(canvas.draws[0].tint, (Color{0, 0, 0, 0.5f}));
}

}  // namespace
}  // namespace wl::test
