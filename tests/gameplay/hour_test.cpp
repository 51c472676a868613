// The hour clock: the timeline, the two-second cross-fade, the season repaint and the stars.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/render.h"
#include "time/HourControl.h"
#include "time/SeasonControl.h"
#include "support/world.h"

namespace wl::test {
namespace {

// The hour and the season are read as statics, but the palette and the state of the fade belong to
// the instance fetched here. Tests that change a palette colour do so through this reference.
HourControl& clock(World& w) { return *w.find("/GameSystem")->behaviour<HourControl>(); }
Color fogTint(World& w) { return w.find("/Main Camera/fog")->sprite()->color; }
Color cloudTint(World& w) { return w.find("/cloud")->sprite()->color; }
// The light is a tilt about x, in degrees: 40 by day and 45 in the evening.
float light(World& w) { return w.find("/lighting")->euler().x; }

// The opacity is compared with alpha and not with b.a, because a fade leaves the sky and the fog
// at opacity 1 whatever their target colour stores.
void expectColor(Color a, Color b, float alpha) {
    EXPECT_FLOAT_EQ(a.r, b.r);
    EXPECT_FLOAT_EQ(a.g, b.g);
    EXPECT_FLOAT_EQ(a.b, b.b);
    EXPECT_FLOAT_EQ(a.a, alpha);
}

TEST(HourClock, StartsOnASummerDay) {
    World w;
    w.frame();
    HourControl& h = clock(w);
    EXPECT_EQ(w.hour(), Hour::Day);
    EXPECT_EQ(w.season(), Season::Summer);
    EXPECT_EQ(w.scene().camera().background, h.summerDaySky);
    EXPECT_EQ(fogTint(w), h.summerDayFog);
    EXPECT_EQ(cloudTint(w), h.dayCloud);
    EXPECT_NEAR(light(w), 40, 1e-4);
}

TEST(HourClock, StepsEveryTwentySeconds) {
    World w;
    // The clock starts on frame 1; a 20 s wait at 60 frames a second ends 1200 frames later.
    struct Step { int frame; Hour hour; };
    int at = 0;
    for (Step s : {Step{1200, Hour::Day}, Step{1201, Hour::Evening}, Step{2400, Hour::Evening}, Step{2401, Hour::Night},
                   Step{3601, Hour::Morning}, Step{4801, Hour::Day}, Step{6001, Hour::Evening}}) {
        w.frames(s.frame - at);
        at = s.frame;
        EXPECT_EQ(w.hour(), s.hour) << "frame " << s.frame;
    }
}

TEST(HourClock, CrossFadeEndsExactlyOnTheTargetsAfterTwoSeconds) {
    World w;
    w.frames(1201);
    HourControl& h = clock(w);
    ASSERT_EQ(w.hour(), Hour::Evening);
    ASSERT_TRUE(h.fading());
    // Two seconds of 1/60 s frames: 120 of them, or 121 if float rounding leaves delta a hair under 1.
    int n = 0;
    while (h.fading() && n < 200) {
        w.frame();
        ++n;
    }
    EXPECT_TRUE(n == 120 || n == 121) << n;
    EXPECT_FALSE(h.fading());
    EXPECT_EQ(h.fadeProgress(), 0);
    expectColor(w.scene().camera().background, h.summerEveningSky, 1);
    expectColor(fogTint(w), h.summerEveningFog, 1);
    EXPECT_EQ(cloudTint(w), h.eveningCloud);
    EXPECT_NEAR(light(w), 45, 1e-3);
}

TEST(HourClock, HalfWayThroughTheFadeIsHalfTheColour) {
    World w;
    w.frames(1201);
    HourControl& h = clock(w);
    Color from = h.summerDaySky, to = h.summerEveningSky;
    w.frames(60);  // 60 fade frames of 1/60 s: delta = 0.5
    Color now = w.scene().camera().background;
    EXPECT_NEAR(now.r, from.r + (to.r - from.r) * 0.5f, 2e-3);
    // The light keeps pace with the colours: 40 + (45 - 40) * 0.5 = 42.5.
    EXPECT_NEAR(light(w), 42.5f, 0.05f);
}

TEST(HourClock, AFrameLongerThanTwoSecondsEndsTheFadeAtOnce) {
    World w;
    w.frames(1201);
    HourControl& h = clock(w);
    ASSERT_TRUE(h.fading());
    // 2.5 s is 1.25 times the length of the fade, so a step without a cap would overshoot the
    // evening colours by a quarter. The fade has to stop on the target instead.
    w.frame(2.5);
    EXPECT_FALSE(h.fading());
    expectColor(w.scene().camera().background, h.summerEveningSky, 1);
}

TEST(HourClock, SkyAndFogOpacityAreForcedToOneButTheCloudsIsFaded) {
    World w;
    HourControl& h = clock(w);
    // The palette is changed before the first frame, well ahead of the fade that reads these
    // evening colours on frame 1201.
    h.summerEveningSky.a = 0.3f;
    h.summerEveningFog.a = 0.5f;
    h.eveningCloud.a = 0.25f;
    // The 130 extra frames outlast the fade, which takes 121 at most.
    w.frames(1201 + 130);
    EXPECT_EQ(w.scene().camera().background.a, 1);
    EXPECT_EQ(fogTint(w).a, 1);
    EXPECT_FLOAT_EQ(cloudTint(w).a, 0.25f);
}

TEST(HourClock, WinterCloudIsAlwaysTheNightCloud) {
    World w;
    HourControl& h = clock(w);
    w.frame();
    w.season() = Season::Winter;
    w.frame();
    EXPECT_EQ(cloudTint(w), h.nightCloud);
    EXPECT_EQ(w.scene().camera().background, h.winterDaySky) << "repainted at once, opacity as stored";
    EXPECT_EQ(fogTint(w), h.winterDayFog);
    w.frames(1200 + 130);
    ASSERT_EQ(w.hour(), Hour::Evening);
    EXPECT_EQ(cloudTint(w), h.nightCloud);
    expectColor(w.scene().camera().background, h.winterEveningSky, 1);
}

TEST(HourClock, ASeasonChangeMidFadeStopsItAndKeepsTheLight) {
    World w;
    HourControl& h = clock(w);
    w.frames(1201 + 60);  // half way from day to evening
    ASSERT_TRUE(h.fading());
    w.season() = Season::Winter;
    w.frame();  // the fade still steps in this frame's update; the watcher stops it after
    float lightNow = light(w);
    EXPECT_GT(lightNow, 40.5f);
    EXPECT_LT(lightNow, 44.5f);
    EXPECT_FALSE(h.fading());
    EXPECT_EQ(w.scene().camera().background, h.winterEveningSky);
    EXPECT_EQ(fogTint(w), h.winterEveningFog);
    EXPECT_EQ(cloudTint(w), h.nightCloud);
    EXPECT_NEAR(light(w), lightNow, 1e-4);
    w.frames(5);
    EXPECT_NEAR(light(w), lightNow, 1e-4) << "nothing fades on";
    w.season() = Season::Summer;
    w.frame();
    EXPECT_EQ(w.scene().camera().background, h.summerEveningSky);
    EXPECT_EQ(cloudTint(w), h.eveningCloud);
}

TEST(HourClock, NightfallBringsFiftyStarsUnderTheSky) {
    for (Season season : {Season::Summer, Season::Winter}) {
        SCOPED_TRACE(seasonName(season));
        World w;
        w.frame();
        w.season() = season;
        w.frames(2401);  // made on frame 2401, started (and parked in winter) on the next
        ASSERT_EQ(w.hour(), Hour::Night);
        Object* sky = w.find("/sky");
        auto stars = w.named("star(Clone)");
        ASSERT_EQ(stars.size(), 50u);
        for (Object* s : stars) {
            EXPECT_EQ(s->parent(), sky);
            if (season == Season::Summer) {
                Vec3 p = s->position();
                EXPECT_GE(p.x, sky->position().x - 25);
                EXPECT_LE(p.x, sky->position().x + 25);
                EXPECT_GE(p.y, 4);
                EXPECT_LE(p.y, 10);
                EXPECT_FLOAT_EQ(p.z, 9);  // the star template's depth, in front of the sky's colliders
            } else {
                EXPECT_EQ(s->localPosition(), (Vec3{0, 100, 0})) << "parked in winter";
            }
        }
    }
}

}  // namespace
}  // namespace wl::test

namespace wl::test {
namespace {

// What the scene hands a canvas: each picture with the tint it is drawn in.
struct Tints : Canvas {
    std::vector<std::pair<std::string, Color>> drawn;
    int width() const override { return 1280; }
    int height() const override { return 720; }
    void begin(Color, const Rect&) override { drawn.clear(); }
    void draw(const SpriteAsset& s, float, const Quad&, Color tint) override { drawn.push_back({s.path, tint}); }
    void drawPoints(const Vec2*, int, Color) override {}
    void end() override {}
    bool screenshot(const std::string&, std::string&) override { return false; }
};

// Taps the world point: a press and a release a frame later.
void tapWorld(World& w, Vec2 p) {
    Camera& cam = w.scene().camera();
    w.scene().input().queuePointer({RawPointer::Down, cam.worldToScreen(p)});
    w.frame();
    w.scene().input().queuePointer({RawPointer::Up, cam.worldToScreen(p)});
    w.frame();
}

struct NightCase {
    Season season;
    std::vector<const char*> madeInPlay;   // templates cloned at the top level
    std::vector<const char*> woodland;     // pictures drawn in the night's light
    std::vector<const char*> ownLight;     // white pictures that keep their own
};

class NightLight : public ::testing::TestWithParam<NightCase> {};

// At night everything in the woodland, made at the start or during play, wherever it hangs, is
// drawn in one light; the sky with its stars and moon, the cloud, the fog and the interface keep theirs.
TEST_P(NightLight, EverythingInTheWoodlandTakesTheSameShade) {
    const NightCase& c = GetParam();
    World w;
    w.frame();
    w.season() = c.season;
    w.frames(2401 + 200);  // night, the fade done and the stars lit
    const Color night = w.scene().camera().light;
    ASSERT_LT(night.r, 0.6f);
    // A piece of tree felled with the axe, a koala on it.
    std::vector<Vec2> trunk;
    for (int i = 0; i <= 14; ++i) trunk.push_back({2, -8.5f + 0.75f * float(i)});
    w.dragWorld(trunk);
    Object* piece = w.named("tree")[2];
    for (Object* child : piece->children())
        if (child->name() == "branch(Clone)") tapWorld(w, child->transformPoint({0, 0.5f}));
    tapWorld(w, w.find("/ax")->position().xy() + Vec2{1.2f, 0});
    ASSERT_EQ(piece->parent(), nullptr) << "felled";
    w.scene().instantiate(*w.scene().resources().findTemplate("koala"), piece->position(), {0, 0, 0}).setParent(piece, true);
    Vec2 at{-6, -7.5f};
    for (const char* name : c.madeInPlay) {
        w.scene().instantiate(*w.scene().resources().findTemplate(name), {at.x, at.y, -6}, {0, 0, 0});
        at.x += 2.5f;
    }
    w.frame();

    Tints canvas;
    drawScene(w.scene(), canvas);
    std::map<std::string, int> shaded, own;
    for (const auto& [path, tint] : canvas.drawn) {
        const bool inTheLight = tint.r <= night.r + 1e-5f && tint.g <= night.g + 1e-5f && tint.b <= night.b + 1e-5f;
        ++(inTheLight ? shaded : own)[path];
    }
    for (const char* path : c.woodland) {
        EXPECT_GT(shaded[path], 0) << path;
        EXPECT_EQ(own[path], 0) << path;
    }
    for (const char* path : c.ownLight) {
        EXPECT_GT(own[path], 0) << path;
        EXPECT_EQ(shaded[path], 0) << path;
    }
    // The hour paints these itself, in their night colours.
    for (const char* painted : {"/cloud", "/Main Camera/fog"}) {
        const Sprite& s = *w.find(painted)->sprite();
        auto drawn = std::find_if(canvas.drawn.begin(), canvas.drawn.end(), [&](const auto& d) { return d.first == s.asset->path; });
        ASSERT_NE(drawn, canvas.drawn.end()) << painted;
        EXPECT_EQ(drawn->second, s.color) << painted;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Seasons, NightLight,
    ::testing::Values(NightCase{Season::Summer, {"owl"},
                                {"sprite/mushroom", "sprite/axe", "sprite/pond_water", "sprite/owl_body", "sprite/koala_body",
                                 "sprite/branch", "sprite/ground", "sprite/hills", "sprite/front_grass"},
                                {"sprite/star", "sprite/moon", "sprite/popup_winter", "sprite/hand"}},
                      NightCase{Season::Winter, {"snowpile", "snowball"},
                                {"sprite/snowpile", "sprite/snowball", "sprite/koala_body", "sprite/branch", "sprite/axe"},
                                {"sprite/moon", "sprite/popup_winter", "sprite/hand"}}),
    [](const auto& info) { return std::string(seasonName(info.param.season)); });

TEST(Light, ByDayTheWoodlandIsDrawnInWhiteLight) {
    World w;
    w.frames(60);
    EXPECT_EQ(w.scene().camera().light, (Color{1, 1, 1, 1}));
    EXPECT_GT(w.find("/Main Camera/sun")->sprite()->color.a, 0.99f);
}

}  // namespace
}  // namespace wl::test
