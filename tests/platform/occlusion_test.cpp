// What a frame fills, and what the draw leaves out behind nearer opaque pictures: the canvas
// says which rows of each picture are wholly opaque, and whatever lies behind such rows across
// the whole screen is clipped away.
#include <gtest/gtest.h>

#include "platform/render.h"
#include "platform/resources.h"
#include "clip_recording.h"
#include "test_scene.h"

namespace wl::test {
namespace {

// The canvas is 800 x 400 pixels for the view's 20 units: 20 pixels a unit, from (-20, -10) to (20, 10).

SpriteAsset picture(const std::string& path, Vec2 sizeUnits, Vec2 pivot) {
    SpriteAsset a;
    a.path = path;
    a.sizeUnits = sizeUnits;
    a.pivot = pivot;
    return a;
}

// Two ground tiles, 20 x 4 units each, laid edge to edge across the view with their feet below
// it: rows 340 to 420 on screen, opaque from their 20th row down (row 360).
struct Ground {
    TestScene t;
    SpriteAsset tile = picture("tile", {20, 4}, {0, 0});
    SpriteAsset hill = picture("hill", {40, 10}, {0.5f, 0});
    ClipRecording canvas;
    Object* tiles[2];
    Object* far;
    Ground() {
        for (int i = 0; i < 2; ++i) {
            tiles[i] = &t.scene.create("tile");
            tiles[i]->setPosition({-20.0f + 20 * float(i), -11, 0});
            tiles[i]->addSprite().asset = &tile;
        }
        // Behind the ground, from row 200 down to the screen's foot.
        far = &t.scene.create("hill");
        far->setPosition({0, -10, 5});
        far->addSprite().asset = &hill;
        canvas.known["tile"] = {true, 400, 80, 0.1f, 20};
        canvas.known["hill"] = {true, 800, 200, 0.25f, 200};
    }
};

constexpr double kScreen = 800.0 * 400.0;

TEST(Occlusion, WhatLiesBehindOpaqueRowsAcrossTheScreenIsClippedAway) {
    Ground g;
    DrawStats stats = drawScene(g.t.scene, g.canvas);
    const ClipRecording::Draw* hill = g.canvas.drawOf("hill");
    ASSERT_NE(hill, nullptr);
    ASSERT_TRUE(hill->clip.has_value());
    EXPECT_EQ(hill->clip->y + hill->clip->height, 360) << "down to the tiles' first opaque row";
    EXPECT_EQ(hill->clip->width, 800);
    for (const auto& d : g.canvas.draws) {
        if (d.sprite != "tile") continue;
        EXPECT_FALSE(d.clip.has_value()) << "nearer pictures are never clipped by it";
    }
    EXPECT_NEAR(stats.fill.hidden, 800.0 * 40 / kScreen, 1e-6);
    // The hill's 160 rows above, the tiles' 60 rows on screen.
    EXPECT_NEAR(stats.fill.screens, (800.0 * 160 + 800.0 * 60) / kScreen, 1e-6);
    EXPECT_NEAR(stats.fill.transparent, (800.0 * 160 * 0.25 + 800.0 * 60 * 0.1) / kScreen, 1e-6);
}

struct OcclusionCase {
    const char* name;
    void (*change)(Ground&);
};

class NotCovered : public ::testing::TestWithParam<OcclusionCase> {};

TEST_P(NotCovered, TheFarPictureIsDrawnWhole) {
    Ground g;
    GetParam().change(g);
    DrawStats stats = drawScene(g.t.scene, g.canvas);
    const ClipRecording::Draw* hill = g.canvas.drawOf("hill");
    ASSERT_NE(hill, nullptr);
    EXPECT_FALSE(hill->clip.has_value());
    EXPECT_EQ(stats.fill.hidden, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotCovered,
    ::testing::Values(
        OcclusionCase{"AGapBetweenTheTiles", [](Ground& g) { g.tiles[1]->setPosition({0.5f, -11, 0}); }},
        OcclusionCase{"ATranslucentTile", [](Ground& g) { g.tiles[0]->sprite()->color.a = 0.9f; }},
        OcclusionCase{"ATurnedTile", [](Ground& g) { g.tiles[0]->setLocalEuler({0, 0, 2}); }},
        OcclusionCase{"ATileMirroredTopToBottom",
                      [](Ground& g) {  // over the same rows, its opaque ones now at its top
                          g.tiles[1]->setLocalScale({1, -1, 1});
                          g.tiles[1]->setPosition({0, -7, 0});
                      }},
        OcclusionCase{"TilesNotOpaqueToTheirFoot", [](Ground& g) { g.canvas.known["tile"].opaqueFromRow = 80; }},
        OcclusionCase{"TilesTheCanvasKnowsNothingOf", [](Ground& g) { g.canvas.known.erase("tile"); }},
        OcclusionCase{"TheHillInFront", [](Ground& g) { g.far->setPosition({0, -10, -5}); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Occlusion, APictureWhollyUnderTheOpaqueRowsIsNotDrawnAtAll) {
    Ground g;
    SpriteAsset root = picture("root", {2, 1}, {0.5f, 0.5f});
    Object& r = g.t.scene.create("root");
    r.setPosition({3, -9, 2});  // rows 370 to 390
    r.addSprite().asset = &root;
    DrawStats stats = drawScene(g.t.scene, g.canvas);
    EXPECT_EQ(g.canvas.drawOf("root"), nullptr);
    EXPECT_NEAR(stats.fill.hidden, (800.0 * 40 + 40.0 * 20) / kScreen, 1e-6);
}

TEST(Occlusion, AnOpaqueOverlayOverTheWholeScreenLeavesNothingBehindIt) {
    Ground g;
    SpriteAsset black = picture("black", {1, 1}, {0.5f, 0.5f});
    Object& o = g.t.scene.create("black");
    o.setPosition({0, 0, -90});
    o.addSprite().asset = &black;
    o.sprite()->fillScreen = true;
    g.canvas.known["black"] = {true, 800, 400, 0, 0};
    drawScene(g.t.scene, g.canvas);
    ASSERT_EQ(g.canvas.draws.size(), 1u);
    EXPECT_EQ(g.canvas.draws[0].sprite, "black");
    o.sprite()->color.a = 0.5f;  // fading: what is behind shows through
    drawScene(g.t.scene, g.canvas);
    EXPECT_EQ(g.canvas.draws.size(), 4u);
}

TEST(Fill, CountsOnlyWhatLiesOnScreenAndATurnedQuadByItsOwnArea) {
    TestScene t;
    SpriteAsset square = picture("square", {4, 4}, {0.5f, 0.5f});
    Object& half = t.scene.create("half");
    half.setPosition({20, 0, 0});  // straddles the right edge: half of its 80 x 80 pixels
    half.addSprite().asset = &square;
    Object& turned = t.scene.create("turned");
    turned.setPosition({0, 0, 0});
    turned.setLocalEuler({0, 0, 45});
    turned.addSprite().asset = &square;
    ClipRecording canvas;
    canvas.known["square"] = {true, 80, 80, 0.5f, 80};
    DrawStats stats = drawScene(t.scene, canvas);
    EXPECT_NEAR(stats.fill.screens, (40.0 * 80 + 80.0 * 80) / kScreen, 1e-4);
    EXPECT_NEAR(stats.fill.transparent, stats.fill.screens * 0.5, 1e-6);
    EXPECT_EQ(stats.fill.hidden, 0);
}

}  // namespace
}  // namespace wl::test
