// The hour clock: the timeline, the two-second cross-fade, the season repaint and the stars.
#include <gtest/gtest.h>

#include "time/HourControl.h"
#include "time/SeasonControl.h"
#include "support/world.h"

namespace wl::test {
namespace {

HourControl& clock(World& w) { return *w.find("/GameSystem")->behaviour<HourControl>(); }
Color fogTint(World& w) { return w.find("/Main Camera/fog")->sprite()->color; }
Color cloudTint(World& w) { return w.find("/cloud")->sprite()->color; }
float light(World& w) { return w.find("/lighting")->euler().x; }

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
    EXPECT_NEAR(light(w), 42.5f, 0.05f);
}

TEST(HourClock, AFrameLongerThanTwoSecondsEndsTheFadeAtOnce) {
    World w;
    w.frames(1201);
    HourControl& h = clock(w);
    ASSERT_TRUE(h.fading());
    w.frame(2.5);
    EXPECT_FALSE(h.fading());
    expectColor(w.scene().camera().background, h.summerEveningSky, 1);
}

TEST(HourClock, SkyAndFogOpacityAreForcedToOneButTheCloudsIsFaded) {
    World w;
    HourControl& h = clock(w);
    h.summerEveningSky.a = 0.3f;
    h.summerEveningFog.a = 0.5f;
    h.eveningCloud.a = 0.25f;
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
                EXPECT_FLOAT_EQ(p.z, 47);  // the star template's depth: behind the moon and the cloud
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

TEST(Light, NightShadesTheWoodlandButNotTheSky) {
    World w;
    w.frames(60);
    EXPECT_EQ(w.find("/Field")->shade(), (Color{1, 1, 1, 1}));
    EXPECT_GT(w.find("/Main Camera/sun")->sprite()->color.a, 0.99f);
    w.frames(2401 + 150 - 60);  // night, the fade done
    Color night = w.find("/Field")->shade();
    EXPECT_LT(night.r, 0.6f);
    EXPECT_EQ(w.find("/far")->shade(), night);
    EXPECT_EQ(w.find("/near")->shade(), night);
    EXPECT_EQ(w.find("/sky")->shade(), (Color{1, 1, 1, 1})) << "the stars keep their light";
    EXPECT_LT(w.find("/Main Camera/sun")->sprite()->color.a, 0.01f);
    EXPECT_GT(w.find("/Main Camera/moon")->sprite()->color.a, 0.99f);
}

}  // namespace
}  // namespace wl::test
