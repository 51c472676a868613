// Sprite masks: masked sprites show only inside the bounds of the active masks.
#include <gtest/gtest.h>

#include <optional>

#include <nlohmann/json.hpp>

#include "platform/content/load.h"
#include "platform/prefab.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "platform/resources.h"
#include "clip_recording.h"
#include "test_scene.h"

namespace wl::test {
namespace {

// Builds a picture one unit on a side, so an object's scale is its size in units; with the pivot
// at the top middle it hangs down from the object's position and spreads evenly to both sides.
SpriteAsset square(const std::string& path) {
    SpriteAsset a;
    a.path = path;
    a.sizeUnits = {1, 1};
    a.pivot = {0.5f, 1};  // top middle, as the pond's water
    return a;
}

struct Masked : ::testing::Test {
    TestScene t;
    // Sprites hold plain pointers to these assets, so they are members of the fixture and stay in
    // place for the whole test.
    SpriteAsset water = square("water"), fish = square("fish"), rock = square("rock");
    Object* mask = nullptr;
    Object* fishObj = nullptr;
    void SetUp() override {
        mask = &t.scene.create("mask");
        mask->setPosition({-2, 1, 0});
        mask->setLocalScale({4, 2, 1});
        mask->addSprite().asset = &water;
        mask->sprite()->mask = true;
        fishObj = &t.scene.create("fish");
        // Smaller z is nearer and drawn later: the fish at -1 comes before the rock at -2, which
        // fixes the indices the tests use. With the unmasked rock drawn last, a clip left on after
        // the fish would show up on it.
        fishObj->setPosition({0, 0, -1});
        fishObj->addSprite().asset = &fish;
        fishObj->sprite()->masked = true;
        Object& r = t.scene.create("rock");
        r.setPosition({0, 0, -2});
        r.addSprite().asset = &rock;
    }
};

TEST_F(Masked, TheMaskIsNotDrawnAndClipsOnlyMaskedSpritesToItsBounds) {
    ClipRecording canvas;
    drawScene(t.scene, canvas);
    ASSERT_EQ(canvas.draws.size(), 2u);
    EXPECT_EQ(canvas.draws[0].sprite, "fish");
    ASSERT_TRUE(canvas.draws[0].clip.has_value());
    // 20 pixels a unit, the view's centre (0, 0) at (400, 200): the mask spans x -4..0, y 1..-1.
    const Rect& c = *canvas.draws[0].clip;
    // Screen y grows downwards: left is 400 - 4 * 20 = 320, top is 200 - 1 * 20 = 180.
    EXPECT_FLOAT_EQ(c.x, 320);
    EXPECT_FLOAT_EQ(c.y, 180);
    EXPECT_FLOAT_EQ(c.width, 80);
    EXPECT_FLOAT_EQ(c.height, 40);
    EXPECT_EQ(canvas.draws[1].sprite, "rock");
    EXPECT_FALSE(canvas.draws[1].clip.has_value()) << "the clip ends with the masked sprite";
}

TEST_F(Masked, NoActiveMaskHidesMaskedSprites) {
    mask->setActive(false);
    ClipRecording canvas;
    drawScene(t.scene, canvas);
    ASSERT_EQ(canvas.draws.size(), 1u);
    EXPECT_EQ(canvas.draws[0].sprite, "rock");
}

TEST_F(Masked, ATurnedMaskClipsToTheBoxAroundItAndEachMaskGetsItsOwnDraw) {
    // The turn is about the pivot, so the box moves as well as turns: corners at x -1..1, y -2..0
    // from the pivot become x 0..2, y -1..1.
    mask->setLocalScale({2, 2, 1});
    mask->setLocalEuler({0, 0, 90});
    Object& second = t.scene.create("second");
    second.setPosition({5, 0, 0});
    second.addSprite().asset = &water;
    second.sprite()->mask = true;
    ClipRecording canvas;
    drawScene(t.scene, canvas);
    // The fish is drawn once for each of the two masks, then the rock once. Neither mask's box
    // overlaps the fish's own square (x -0.5..0.5, y -1..0), so the count follows the masks and
    // not what would be visible.
    ASSERT_EQ(canvas.draws.size(), 3u);
    ASSERT_TRUE(canvas.draws[0].clip && canvas.draws[1].clip);
    // Turned a quarter about its top middle at (-2, 1): x -2..0 (the picture hangs to the right), y 0..2.
    const Rect& a = *canvas.draws[0].clip;
    EXPECT_NEAR(a.x, 360, 1e-3);
    EXPECT_NEAR(a.y, 160, 1e-3);
    EXPECT_NEAR(a.width, 40, 1e-3);
    EXPECT_NEAR(a.height, 40, 1e-3);
    const Rect& b = *canvas.draws[1].clip;
    // The second mask spans x 4.5..5.5 and y -1..0, so its left edge is at 400 + 4.5 * 20 = 490.
    EXPECT_NEAR(b.x, 490, 1e-3);
    EXPECT_NEAR(b.y, 200, 1e-3);
    EXPECT_NEAR(b.width, 20, 1e-3);
    EXPECT_NEAR(b.height, 20, 1e-3);
}

TEST(MaskContent, SpritesSayWhetherTheyAreMasksOrMasked) {
    TestScene t;
    BehaviourRegistry registry;
    using nlohmann::json;
    // Each object sets one flag only, which shows that the other stays false when content leaves
    // it out.
    Object& m = buildObject(t.scene, registry, json{{"name", "m"}, {"sprite", {{"mask", true}}}}, "test.json");
    Object& f = buildObject(t.scene, registry, json{{"name", "f"}, {"sprite", {{"masked", true}}}}, "test.json");
    EXPECT_TRUE(m.sprite()->mask);
    EXPECT_FALSE(m.sprite()->masked);
    EXPECT_TRUE(f.sprite()->masked);
    EXPECT_FALSE(f.sprite()->mask);
    try {
        buildObject(t.scene, registry, json{{"name", "x"}, {"sprite", {{"masked", "yes"}}}}, "test.json");
        ADD_FAILURE() << "a word where a flag belongs was taken";
    } catch (const ContentError& e) {
        // The message has to name the file and the path of the key, so that a content author can
        // find the wrong value.
        EXPECT_NE(std::string(e.what()).find("test.json: sprite.masked: expected true or false"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace wl::test
