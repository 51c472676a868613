// The cloud: its drift, the puff and rain switch of a tap, the rain stopping when the cloud
// vanishes, a flower every 3 seconds of rain, and the rain sound's swell.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/particles.h"
#include "platform/resources.h"
#include "time/HourControl.h"
#include "weather/CloudControl.h"
#include "support/world.h"

namespace wl::test {
namespace {

Object* cloudOf(World& w) { return w.find("/cloud"); }

// A press and release on the cloud where it is now, by default on its middle.
void tapCloud(World& w, Vec2 offset = {0, 0}) {
    Vec2 v = w.worldToViewport(cloudOf(w)->position().xy() + offset);
    w.down(v);
    w.frame();
    w.up(v);
    w.frame();
}

float rainVolume(World& w) { return cloudOf(w)->audio()->volume; }

TEST(Cloud, DriftsTwentyUnitsRightAndBackEveryTwoHundredSeconds) {
    World w;
    const float start = cloudOf(w)->localPosition().x;  // as the scene places it
    const float y = cloudOf(w)->localPosition().y;
    w.frame();
    float lowest = 1e9f, highest = -1e9f;
    for (int f = 0; f < 60 * 200; ++f) {
        w.frame();
        float x = cloudOf(w)->localPosition().x;
        lowest = std::min(lowest, x);
        highest = std::max(highest, x);
        EXPECT_EQ(cloudOf(w)->localPosition().y, y);
        EXPECT_EQ(cloudOf(w)->localPosition().z, 30.0f);
        double t = w.scene().time();
        if (f % 600 == 0) {
            float want = float(t * 0.2);
            if (want > 20) want = 40 - want;
            ASSERT_NEAR(x, start + want, 1e-3) << "at " << t << " s";
        }
    }
    EXPECT_GE(lowest, start);
    EXPECT_NEAR(highest, start + 20, 0.01f);
    EXPECT_NEAR(cloudOf(w)->localPosition().x, start, 0.01f) << "back where it began after 200 s";
}

// The picture's top and bottom in the world: its quad, placed by its pivot.
struct Span { float bottom, top; };
Span pictureOf(const Object& o) {
    const SpriteAsset& a = *o.sprite()->asset;
    float h = a.sizeUnits.y * o.localScale().y, y = o.position().y;
    return {y - a.pivot.y * h, y + (1 - a.pivot.y) * h};
}

class CloudReach : public ::testing::TestWithParam<std::pair<int, int>> {};

// Over a whole drift, at every screen shape: some view the camera can reach shows the whole
// cloud, and neither its picture nor where it takes taps ever meets the season button, which
// rides at the top of every view wherever the camera goes.
TEST_P(CloudReach, ItsWholeDriftStaysWithinReachAndClearOfTheSeasonButton) {
    auto [width, height] = GetParam();
    World w(width, height);
    w.frame();
    Camera& cam = w.scene().camera();
    const float halfView = 0.5f * (cam.viewportToWorld({1, 0}).x - cam.viewportToWorld({0, 0}).x);
    const float room = std::max(25 - halfView, 0.0f);  // how far the camera's centre goes either way
    Object& cloud = *cloudOf(w);
    Object& button = *w.find("/Main Camera/seasonButton");
    const float buttonHits = button.position().y - button.collider()->radius * button.localScale().y;
    const float buttonShows = pictureOf(button).bottom;
    for (int k = 0; k <= 100; ++k) {
        SCOPED_TRACE(::testing::Message() << "at " << w.scene().time() << " s");
        float left = 1e9f, right = -1e9f, top = -1e9f;
        for (Vec2 p : cloud.collider()->points) {
            Vec2 at = cloud.transformPoint(p);
            left = std::min(left, at.x);
            right = std::max(right, at.x);
            top = std::max(top, at.y);
        }
        EXPECT_GE(left, -room - halfView) << "out of reach on the left";
        EXPECT_LE(right, room + halfView) << "out of reach on the right";
        EXPECT_LT(top, buttonHits) << "a tap on the cloud's top could reach the button";
        EXPECT_LT(pictureOf(cloud).top, buttonShows) << "drawn under the button";
        w.runFor(2);
    }
    EXPECT_EQ(w.find("/Main Camera")->position().y, 0.0f) << "the button rides at one height";
}

INSTANTIATE_TEST_SUITE_P(Screens, CloudReach,
                         ::testing::Values(std::pair{1280, 720}, std::pair{844, 390}, std::pair{2400, 1080},
                                           std::pair{1024, 768}, std::pair{3840, 1080}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

TEST(Cloud, ATapMakesOnePuffInTheCloudsTintAndTogglesTheRain) {
    World w;
    // In the evening the cloud is tinted, so the puff's colour tells whose it is.
    w.runFor(25);
    ASSERT_EQ(w.hour(), Hour::Evening);
    Object* cloud = cloudOf(w);
    Color tint = cloud->sprite()->color;
    ASSERT_NE(tint.b, 1.0f);
    ParticleEmitter& rain = *w.find("/cloud/rain")->particles();
    ASSERT_FALSE(rain.emitting) << "dry until tapped";

    Vec2 at = cloud->position().xy() + Vec2{0.5f, 0.3f};
    Vec2 v = w.worldToViewport(at);
    w.down(v);
    w.frame();
    auto puffs = w.named("cloudParticle(Clone)");
    ASSERT_EQ(puffs.size(), 1u);
    ObjectRef puff = puffs[0];
    EXPECT_NEAR(puff->position().x, at.x, 1e-3);
    EXPECT_NEAR(puff->position().y, at.y, 1e-3);
    EXPECT_EQ(puff->position().z, cloud->position().z);
    EXPECT_EQ(puff->particles()->startColor, tint);
    EXPECT_TRUE(w.raining());
    EXPECT_TRUE(rain.emitting);
    EXPECT_EQ(w.soundsPlayed("cloud"), 1);
    w.up(v);
    w.frame();
    EXPECT_EQ(w.named("cloudParticle(Clone)").size(), 1u) << "the release makes no second puff";
    w.runFor(0.9);
    EXPECT_TRUE(puff.alive());
    w.runFor(0.15);
    EXPECT_FALSE(puff.alive()) << "a puff lives one second";
    EXPECT_GT(rain.count(), 0);

    // The second tap stops the rain; the drops in the air fall on.
    int falling = rain.count();
    tapCloud(w);
    EXPECT_FALSE(w.raining());
    EXPECT_FALSE(rain.emitting);
    EXPECT_GT(rain.count(), falling / 2);
    EXPECT_EQ(w.named("cloudParticle(Clone)").size(), 1u);
    EXPECT_EQ(w.soundsPlayed("cloud"), 2);
    w.runFor(4);
    EXPECT_EQ(rain.count(), 0) << "every drop has reached the ground";
}

TEST(Cloud, DropsVanishAtTheGround) {
    World w;
    tapCloud(w);
    ParticleEmitter& rain = *w.find("/cloud/rain")->particles();
    for (int f = 0; f < 300; ++f) {
        w.frame();
        for (const Particle& p : rain.particles()) {
            // Over the pond the drops fall on into the basin, down to its bed.
            Vec2 at = rain.worldPosition(p);
            bool overThePond = at.x > -23 && at.x < -15.6f;
            ASSERT_GT(at.y, overThePond ? -8.9f : -7.2f) << at.x;
        }
    }
    EXPECT_GT(rain.count(), 50);
}

TEST(Cloud, AFullyTransparentCloudStopsTheRainAndIgnoresTaps) {
    World w;
    // The hour clock fades the cloud to nothing in the evening (20 s to 22 s), back at night (40 s).
    auto* clock = w.scene().findBehaviour("HourControl");
    ASSERT_NE(clock, nullptr);
    static_cast<HourControl*>(clock)->eveningCloud.a = 0;
    Object* cloud = cloudOf(w);
    tapCloud(w);
    ASSERT_TRUE(w.raining());
    int frames = 0;
    while (cloud->sprite()->color.a != 0 && frames++ < 60 * 30) w.frame();
    ASSERT_EQ(cloud->sprite()->color.a, 0.0f);
    w.frame();
    EXPECT_FALSE(w.raining());
    EXPECT_FALSE(w.find("/cloud/rain")->particles()->emitting);
    EXPECT_FALSE(cloud->collider()->enabled());

    tapCloud(w);
    EXPECT_FALSE(w.raining());
    EXPECT_TRUE(w.named("cloudParticle(Clone)").empty());
    EXPECT_EQ(w.soundsPlayed("cloud"), 1);

    // Night brings the cloud back, and with it the taps (on its left, which is still in play).
    frames = 0;
    while (cloud->sprite()->color.a == 0 && frames++ < 60 * 30) w.frame();
    ASSERT_EQ(w.hour(), Hour::Night);
    w.frame();
    EXPECT_TRUE(cloud->collider()->enabled());
    tapCloud(w, {-1.5f, 0});
    EXPECT_TRUE(w.raining());
}

// The frames on which a new flower came up, over the given time.
std::vector<int> flowerFrames(World& w, double seconds, std::vector<Object*>* made = nullptr) {
    std::vector<int> at;
    size_t seen = w.named("flower(Clone)").size();
    for (int f = 0; f < int(seconds * 60); ++f) {
        w.frame();
        auto now = w.named("flower(Clone)");
        if (now.size() > seen) {
            at.push_back(int(w.scene().frameCount()));
            if (made) made->push_back(now.back());
        }
        seen = now.size();
    }
    return at;
}

TEST(Cloud, AFlowerComesUpEveryThreeSecondsOfRainInTheMeadow) {
    World w;
    tapCloud(w);
    int rainFrom = int(w.scene().frameCount()) - 1;  // the press
    std::vector<Object*> flowers;
    auto at = flowerFrames(w, 45, &flowers);
    ASSERT_EQ(at.size(), 15u);
    EXPECT_NEAR(at[0] - rainFrom, 180, 1) << "the first 3 s after the tap";
    for (size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(at[i] - at[i - 1], 180, 1) << i;
    float minX = 1e9f, maxX = -1e9f;
    for (Object* f : flowers) {
        EXPECT_EQ(f->parent(), nullptr);
        EXPECT_GE(f->position().x, -10.0f);
        EXPECT_LE(f->position().x, 18.0f);
        EXPECT_EQ(f->position().y, -7.2f);
        EXPECT_EQ(f->position().z, -4.0f);
        minX = std::min(minX, f->position().x);
        maxX = std::max(maxX, f->position().x);
    }
    EXPECT_GT(maxX - minX, 10) << "spread over the meadow, not where the cloud is";
}

TEST(Cloud, StoppingTheRainLetsOnlyTheFlowerOnItsWayComeUp) {
    World w;
    tapCloud(w);
    w.runFor(4.5);  // one flower, the next half-way
    ASSERT_EQ(w.named("flower(Clone)").size(), 1u);
    tapCloud(w);
    ASSERT_FALSE(w.raining());
    auto at = flowerFrames(w, 20);
    EXPECT_EQ(at.size(), 1u);
}

TEST(Cloud, TheRainSoundSwellsInOneSecondAndDiesAwayInOne) {
    World w;
    w.frame();
    const auto& calls = w.backend().calls;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].what, "loop");
    EXPECT_EQ(calls[0].clip, "rain") << "the loop plays from the start, silent";
    EXPECT_EQ(rainVolume(w), 0.0f);
    w.runFor(2);
    EXPECT_EQ(rainVolume(w), 0.0f);

    Vec2 v = w.worldToViewport(cloudOf(w)->position().xy());
    w.down(v);
    w.frame();  // the tap; the swell starts with the next frame's routines
    float last = rainVolume(w);
    int rising = 0;
    while (rainVolume(w) != 1 && rising < 120) {
        w.frame();
        EXPECT_GE(rainVolume(w), last);
        EXPECT_LE(rainVolume(w) - last, float(World::kDt) + 1e-6f);
        last = rainVolume(w);
        ++rising;
    }
    EXPECT_NEAR(rising, 60, 1);
    w.up(v);
    w.runFor(2);
    EXPECT_EQ(rainVolume(w), 1.0f);

    // Stopped half-way down, it turns round from where it got to.
    tapCloud(w);
    w.runFor(0.5);
    float midway = rainVolume(w);
    EXPECT_NEAR(midway, 0.5f, 0.05f);
    tapCloud(w);
    w.frame();
    EXPECT_GT(rainVolume(w), midway);
    w.runFor(0.6);
    EXPECT_EQ(rainVolume(w), 1.0f);
    tapCloud(w);
    w.runFor(1.1);
    EXPECT_EQ(rainVolume(w), 0.0f);
    EXPECT_TRUE(w.audio().isPlaying(*cloudOf(w)->audio())) << "silent, still looping";
}

}  // namespace
}  // namespace wl::test
