// The rainbow: in 3 s after rain and day meet, where the view is then; out 3 s after either ends;
// fading out before it can show again; hidden at once by winter and all winter long.
#include <gtest/gtest.h>

#include "time/HourControl.h"
#include "time/SeasonControl.h"
#include "weather/CloudControl.h"
#include "weather/RainbowControl.h"
#include "support/world.h"

namespace wl::test {
namespace {

Object* rainbowOf(World& w) { return w.find("/rainbow"); }
float opacity(World& w) { return rainbowOf(w)->sprite()->color.a; }

// Taps the cloud; returns the frame of the press.
int tapCloud(World& w) {
    Vec2 v = w.worldToViewport(w.find("/cloud")->position().xy());
    w.down(v);
    w.frame();
    int pressed = int(w.scene().frameCount());
    w.up(v);
    w.frame();
    return pressed;
}

// Runs until the rainbow's opacity passes the test, for at most the given seconds; the frame.
template <class F> int runUntil(World& w, F&& test, double seconds) {
    for (int f = 0; f < int(seconds * 60) && !test(); ++f) w.frame();
    return int(w.scene().frameCount());
}

TEST(Rainbow, RainAtTheStartOfTheDayShowsItUnderTheViewWithinEightSeconds) {
    World w;
    w.frame();
    ASSERT_EQ(opacity(w), 0.0f) << "authored transparent";
    EXPECT_EQ(rainbowOf(w)->sprite()->color, (Color{1, 1, 1, 0}));
    Object* camera = w.find("/Main Camera");
    camera->setPosition({6, 0, camera->position().z});
    int rain = tapCloud(w);
    ASSERT_TRUE(w.raining());
    float y = rainbowOf(w)->position().y, z = rainbowOf(w)->position().z;

    int first = runUntil(w, [&] { return opacity(w) > 0; }, 10);
    EXPECT_NEAR(first - rain, 181, 1) << "3 s after rain and day meet";
    EXPECT_FLOAT_EQ(rainbowOf(w)->position().x, 6) << "half-way across the view";
    EXPECT_EQ(rainbowOf(w)->position().y, y);
    EXPECT_EQ(rainbowOf(w)->position().z, z);
    EXPECT_EQ(rainbowOf(w)->sprite()->color.r, 1.0f);

    camera->setPosition({-3, 0, camera->position().z});
    int full = runUntil(w, [&] { return opacity(w) == 1; }, 10);
    EXPECT_NEAR(full - rain, 480, 2) << "fully shown 8 s after the rain started";
    EXPECT_FLOAT_EQ(rainbowOf(w)->position().x, 6) << "panning leaves a shown rainbow where it is";
    w.runFor(5);
    EXPECT_EQ(opacity(w), 1.0f);
}

TEST(Rainbow, RainOutsideTheDayShowsNoneUntilTheNextDay) {
    World w;
    runUntil(w, [&] { return w.hour() == Hour::Evening; }, 30);
    tapCloud(w);
    ASSERT_TRUE(w.raining());
    float brightest = 0;
    int day = runUntil(w, [&] {
        brightest = std::max(brightest, opacity(w));
        return w.hour() == Hour::Day;
    }, 70);
    ASSERT_EQ(w.hour(), Hour::Day);
    EXPECT_EQ(brightest, 0.0f) << "no rainbow in the evening, night or morning";
    int first = runUntil(w, [&] { return opacity(w) > 0; }, 10);
    EXPECT_NEAR(first - day, 181, 1);
}

TEST(Rainbow, TheEndOfTheDayFadesItOutThreeSecondsLater) {
    World w;
    tapCloud(w);
    runUntil(w, [&] { return opacity(w) == 1; }, 10);
    int dusk = runUntil(w, [&] { return w.hour() != Hour::Day; }, 20);
    ASSERT_EQ(w.hour(), Hour::Evening);
    w.frame();  // the clock steps the hour after the rainbow's check of that frame
    EXPECT_FALSE(rainbowOf(w)->behaviour<RainbowControl>()->isShowing());
    int fading = runUntil(w, [&] { return opacity(w) < 1; }, 10);
    EXPECT_NEAR(fading - dusk, 181, 1);
    int gone = runUntil(w, [&] { return opacity(w) == 0; }, 10);
    EXPECT_NEAR(gone - fading, 299, 2) << "five seconds from full";
    w.runFor(10);
    EXPECT_EQ(opacity(w), 0.0f) << "rain in the evening does not bring it back";
}

TEST(Rainbow, RainStoppedAndStartedAgainFadesOutCompletelyFirst) {
    World w;
    tapCloud(w);
    runUntil(w, [&] { return opacity(w) == 1; }, 10);
    ASSERT_EQ(opacity(w), 1.0f);
    tapCloud(w);  // stop
    ASSERT_FALSE(w.raining());
    w.runFor(1);
    tapCloud(w);  // and rain again at once
    ASSERT_TRUE(w.raining());
    EXPECT_EQ(opacity(w), 1.0f);
    int gone = runUntil(w, [&] { return opacity(w) == 0; }, 10);
    ASSERT_EQ(opacity(w), 0.0f) << "it fades out all the way although it rains again";
    int back = runUntil(w, [&] { return opacity(w) > 0; }, 10);
    EXPECT_NEAR(back - gone, 181, 2) << "then waits 3 s and shows again";
    // Shortly before the day ends (at 20 s) it is on its way in again.
    ASSERT_EQ(w.hour(), Hour::Day);
    w.runFor(0.5);
    EXPECT_NEAR(opacity(w), 0.1f + 0.2f / 60, 0.01f);
}

TEST(Rainbow, WinterHidesItAtOnceWhateverItWasDoing) {
    World w;
    tapCloud(w);
    w.runFor(5);  // half-way in
    ASSERT_GT(opacity(w), 0.0f);
    ASSERT_LT(opacity(w), 1.0f);
    w.season() = Season::Winter;
    w.frame();
    EXPECT_EQ(opacity(w), 0.0f);
    EXPECT_FALSE(rainbowOf(w)->behaviour<RainbowControl>()->isShowing());
    // The fade that was running is gone with it.
    float brightest = 0;
    for (int f = 0; f < 170; ++f) {
        w.frame();
        brightest = std::max(brightest, opacity(w));
    }
    EXPECT_EQ(brightest, 0.0f);
}

// Taps the season button and waits until the black screen has cleared again.
void switchSeason(World& w) {
    w.dragWorld({w.find("/Main Camera/seasonButton")->position().xy()});
    for (int i = 0; i < 600 && w.scene().pointerBlocked(); ++i) w.frame();
}

TEST(Rainbow, ItStaysHiddenAllWinterThoughItRainsByDayAndSummerBringsItBack) {
    World w;
    tapCloud(w);
    runUntil(w, [&] { return opacity(w) == 1; }, 10);
    ASSERT_EQ(opacity(w), 1.0f);
    switchSeason(w);
    ASSERT_EQ(w.season(), Season::Winter);
    // On through the rest of this day and the whole of the next, the rain never stopping.
    float brightest = 0;
    bool rainedByDay = false;
    int day = 0;
    for (int f = 0; f < 60 * 95 && day < 60 * 15; ++f) {
        w.frame();
        brightest = std::max(brightest, opacity(w));
        ASSERT_TRUE(w.raining());
        if (w.scene().time() > 30 && w.hour() == Hour::Day) ++day;
        rainedByDay |= day > 0;
    }
    ASSERT_TRUE(rainedByDay);
    EXPECT_EQ(brightest, 0.0f) << "winter hides it";
    EXPECT_FALSE(rainbowOf(w)->behaviour<RainbowControl>()->isShowing());

    switchSeason(w);
    ASSERT_EQ(w.season(), Season::Summer);
    ASSERT_EQ(w.hour(), Hour::Day);
    w.runFor(5);
    EXPECT_GT(opacity(w), 0.0f) << "rain by day in summer shows it again";
}

}  // namespace
}  // namespace wl::test
