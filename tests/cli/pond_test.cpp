// The pond through the real program: a replay swipes to the left end, taps the water and presses
// the waterfall; the dump and the sound log show the fish and the sounds.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "cli/run.h"

namespace wl::test {
namespace {

using nlohmann::json;

// Viewport units of a world point once the view rests at the left end (1280 x 720).
std::string at(double x, double y) {
    double camX = -25 + 10 * 1280.0 / 720.0, width = 20 * 1280.0 / 720.0;
    return std::to_string(0.5 + (x - camX) / width) + " " + std::to_string((y + 10) / 20);
}

TEST(PondRun, SwipeToThePondTapTheWaterAndPressTheWaterfall) {
    std::string dir = tempDir("pond");
    writeFile(dir + "/s.json", "{\"TUTORIAL\": 3, \"REVIEW\": 1}");
    std::string replay = "# swipes from the left strip carry the view to the left end\n";
    for (int i = 0; i < 8; ++i) {
        int f = 2 + i * 6;
        replay += std::to_string(f) + " down 0.01 0.5\n" + std::to_string(f + 1) + " move 0.4 0.5\n" +
                  std::to_string(f + 2) + " move 0.8 0.5\n" + std::to_string(f + 3) + " up 0.8 0.5\n";
    }
    replay += "# a tap on the water, then a press on the waterfall that moves down it and lets go\n";
    replay += "150 down " + at(-18.6, -7.9) + "\n152 up " + at(-18.6, -7.9) + "\n";
    replay += "160 down " + at(-19, -3) + "\n170 move " + at(-18.9, -4) + "\n190 up " + at(-18.9, -4) + "\n";
    writeFile(dir + "/r.txt", replay);
    RunResult r = runWoodland({"--headless", "--frames", "200", "--size", "1280x720", "--store", dir + "/s.json",
                               "--replay", dir + "/r.txt", "--dump", dir + "/d.json", "--sound-log",
                               dir + "/snd.txt"});
    ASSERT_EQ(r.status, 0) << r.err;

    json d = json::parse(readFile(dir + "/d.json"));
    EXPECT_NEAR(d["camera"]["position"][0].get<double>(), -25 + 10 * 1280.0 / 720.0, 1e-3);
    json fish, body, pond, finger;
    for (auto& o : d["objects"]) {
        if (o["name"] == "fish(Clone)") fish = o;
        if (o["name"] == "fish_body") body = o;
        if (o["name"] == "Pond") pond = o;
        if (o["name"] == "finger") finger = o;
    }
    ASSERT_FALSE(fish.is_null()) << "a fish where the water was tapped";
    EXPECT_NEAR(fish["position"][0].get<double>(), -18.6, 0.05);
    EXPECT_NEAR(fish["position"][1].get<double>(), -7.9, 0.05);
    ASSERT_FALSE(body.is_null());
    EXPECT_EQ(body["parent"], fish["id"]);
    std::string look = body["sprite"]["name"];
    EXPECT_TRUE(look == "sprite/fish" || look == "sprite/octopus") << look;
    ASSERT_FALSE(pond.is_null());
    EXPECT_EQ(pond["audio"]["clip"], "waterfall");
    EXPECT_TRUE(pond["audio"]["playing"]);
    EXPECT_EQ(finger["position"], json::array({0.0, -20.0, 0.0})) << "parked after the release";

    // The waterfall when the view brought its spot in, the fish as the tap ends, the splash on the
    // press, the waterfall again on the release; each on the frame it happened.
    std::istringstream log(readFile(dir + "/snd.txt"));
    std::vector<std::pair<int, std::string>> sounds;
    int frame;
    std::string name;
    while (log >> frame >> name) sounds.push_back({frame, name});
    ASSERT_EQ(sounds.size(), 4u) << readFile(dir + "/snd.txt");
    EXPECT_EQ(sounds[0].second, "waterfall");
    EXPECT_LT(sounds[0].first, 150);
    EXPECT_EQ(sounds[1], (std::pair<int, std::string>{152, "fish"}));
    EXPECT_EQ(sounds[2], (std::pair<int, std::string>{160, "splash"}));
    EXPECT_EQ(sounds[3], (std::pair<int, std::string>{190, "waterfall"}));
}

}  // namespace
}  // namespace wl::test
