// The real program, headless: a tap on the cloud, ten seconds of rain, a tap on a flower; the
// dump and the sound log show what came of it.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/run.h"

namespace wl::test {
namespace {

using nlohmann::json;

constexpr double kHalfWidth = 10 * 1280.0 / 720.0;  // the view's half width at 1280x720, camera at 0

std::string viewport(double x, double y) {
    return std::to_string(x / (2 * kHalfWidth) + 0.5) + " " + std::to_string((y + 10) / 20);
}

std::vector<json> named(const json& dump, const std::string& name) {
    std::vector<json> out;
    for (auto& o : dump["objects"])
        if (o["name"] == name) out.push_back(o);
    return out;
}

TEST(Weather, ATapOnTheCloudRainsFlowersThatAnswerATap) {
    std::string dir = tempDir("weather");
    writeFile(dir + "/s.json", "{\"TUTORIAL\": 3, \"REVIEW\": 1}");
    // The cloud stands at (-10, 5.2) and has hardly drifted by frame 10.
    std::string cloudTap = "10 down " + viewport(-10, 5.2) + "\n12 up " + viewport(-10, 5.2) + "\n";
    writeFile(dir + "/rain.txt", cloudTap);
    RunResult r = runWoodland({"--headless", "--frames", "620", "--store", dir + "/s.json", "--replay", dir + "/rain.txt",
                               "--dump", dir + "/d1.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    json d1 = json::parse(readFile(dir + "/d1.json"));
    auto flowers = named(d1, "flower(Clone)");
    ASSERT_EQ(flowers.size(), 3u) << "one every 3 s of rain";
    for (auto& f : flowers) {
        EXPECT_GE(f["position"][0].get<double>(), -10);
        EXPECT_LE(f["position"][0].get<double>(), 18);
        EXPECT_NEAR(f["position"][1].get<double>(), -7.2, 1e-5);
        EXPECT_NEAR(f["position"][2].get<double>(), -4, 1e-5);
        EXPECT_EQ(f["collider"]["enabled"], true);
    }
    // The replay is the same again, so the flowers come up where they did: tap one in view.
    json target;
    for (auto& f : flowers)
        if (std::abs(f["position"][0].get<double>()) < kHalfWidth * 0.85) target = f;
    ASSERT_FALSE(target.is_null());
    std::string bloom = viewport(target["position"][0], target["position"][1].get<double>() + 1.1);
    writeFile(dir + "/both.txt", cloudTap + "621 down " + bloom + "\n623 up " + bloom + "\n");
    r = runWoodland({"--headless", "--frames", "640", "--store", dir + "/s.json", "--replay", dir + "/both.txt", "--dump",
                     dir + "/d2.json", "--sound-log", dir + "/snd.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir + "/snd.txt"), "10 cloud\n621 flower\n");

    json d2 = json::parse(readFile(dir + "/d2.json"));
    EXPECT_EQ(d2["classVariables"]["CloudControl.raining"], true);
    auto cloud = named(d2, "cloud");
    ASSERT_EQ(cloud.size(), 1u);
    EXPECT_EQ(cloud[0]["audio"]["clip"], "rain");
    EXPECT_EQ(cloud[0]["audio"]["playing"], true);
    EXPECT_EQ(cloud[0]["audio"]["volume"], 1.0) << "the rain sound at full swell";
    auto rain = named(d2, "rain");
    ASSERT_EQ(rain.size(), 1u);
    EXPECT_EQ(rain[0]["particles"]["emitting"], true);
    EXPECT_GT(rain[0]["particles"]["count"].get<int>(), 20);
    EXPECT_EQ(named(d2, "flower(Clone)").size(), 3u);
    auto rainbow = named(d2, "rainbow");
    ASSERT_EQ(rainbow.size(), 1u);
    EXPECT_GT(rainbow[0]["sprite"]["color"][3].get<double>(), 0.5) << "rain by day: the rainbow is coming out";
}

}  // namespace
}  // namespace wl::test
