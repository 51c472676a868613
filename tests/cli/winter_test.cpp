// Through the real program, a winter's play from start to end: the season button turns winter, a
// tapped leaf cluster lets snow fall into a pile, the tapped pile becomes a snowball, the ball is
// rolled into the cave and eaten, the monster spits out a small ball, and the button brings
// summer back with no snow left. Each step is seen in the dump and the sound log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/run.h"

namespace wl::test {
namespace {

using nlohmann::json;

// World to viewport for the starting view of a 1280x720 screen (20 units high, centred on x 0).
std::string at(double x, double y) {
    std::ostringstream s;
    s << x / (2 * 10 * 1280.0 / 720.0) + 0.5 << " " << (y + 10) / 20;
    return s.str();
}

// The season button stands with the view, so it is at this viewport point however far it moved.
const std::string kButton = "0.542 0.91";

std::string replay() {
    std::ostringstream r;
    // A trunk at x 3 up to y 3, its leaf cluster at the top.
    int f = 10;
    r << f++ << " down " << at(3, -8) << "\n";
    for (double y = -7.5; y <= 3; y += 0.5) r << f++ << " move " << at(3, y) << "\n";
    r << f + 1 << " up " << at(3, 3) << "\n";
    r << "100 down " << kButton << "\n102 up " << kButton << "\n";        // winter, clear again by 320
    r << "330 down " << at(3.15, 2.3) << "\n332 up " << at(3.15, 2.3) << "\n";  // the cluster
    // The pile lands under the cluster about two seconds later; tapped beside the trunk, which
    // stands in front of it.
    r << "500 down " << at(3.6, -6.9) << "\n502 up " << at(3.6, -6.9) << "\n";
    // The ball, resting on the ground, is pressed and rolled after a finger low in the right edge
    // strip: the view scrolls with it and the ball rolls into the monster's reach.
    r << "530 down " << at(3.015, -6.6) << "\n531 move 0.6 0.1\n532 move 0.8 0.1\n533 move 0.97 0.1\n620 up 0.97 0.1\n";
    r << "760 down " << kButton << "\n762 up " << kButton << "\n";  // summer again
    return r.str();
}

bool isSnow(const std::string& name) {
    for (const char* kind : {"snowfall", "snowpile", "snowball", "snowdust"})
        if (name.rfind(kind, 0) == 0) return true;
    return false;
}

struct Step {
    int frames;
    std::string season;
    int snowfalls, piles, balls;  // objects whose name begins with snowfall, snowpile, snowball
    const char* sound;            // the sound the step has made by now ("" for none)
};

std::vector<int> framesOf(const std::string& log, const std::string& name) {
    std::istringstream in(log);
    std::vector<int> out;
    for (std::string frame, what; in >> frame >> what;) if (what == name) out.push_back(std::stoi(frame));
    return out;
}

TEST(WinterReplay, LeafPileBallIntoTheCaveAndBackToSummerWithNoSnowLeft) {
    const std::string dir = tempDir("winter");
    writeFile(dir + "/s.json", "{\"TUTORIAL\": 3, \"REVIEW\": 1}");
    writeFile(dir + "/r.txt", replay());
    const std::vector<Step> steps = {
        {320, "winter", 0, 0, 0, "button"},     // turned and clear, nothing of snow yet
        {360, "winter", 1, 0, 0, "leaf"},       // the cluster lets its snow fall
        {480, "winter", 1, 1, 0, "leaf"},       // the snow has landed: one pile
        {520, "winter", 1, 0, 1, "snowball"},   // the pile became a ball
        {640, "winter", 0, 0, 0, "suck"},       // rolled to the cave and swallowed
        {700, "winter", 0, 0, 1, "spit"},       // one small ball spat out
        {1000, "summer", 0, 0, 0, "button"},    // summer: no snow of any kind left
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frames);
        RunResult r = runWoodland({"--headless", "--frames", std::to_string(s.frames), "--store", dir + "/s.json",
                                   "--replay", dir + "/r.txt", "--dump", dir + "/d.json", "--sound-log",
                                   dir + "/snd.txt"});
        ASSERT_EQ(r.status, 0) << r.err;
        json d = json::parse(readFile(dir + "/d.json"));
        EXPECT_EQ(d["season"], s.season);
        int snowfalls = 0, piles = 0, balls = 0, dust = 0;
        const json* camera = nullptr;
        std::vector<const json*> ballObjects;
        for (const json& o : d["objects"]) {
            const std::string name = o["name"];
            if (name == "Main Camera") camera = &o;
            if (!isSnow(name)) continue;
            if (name.rfind("snowfall", 0) == 0) ++snowfalls;
            if (name.rfind("snowpile", 0) == 0 && name != "snowpile_body") ++piles;
            if (name.rfind("snowball", 0) == 0) { ++balls; ballObjects.push_back(&o); }
            // The dust a snowfall carries as its child goes with it; a ball's break dust on its own.
            if (name.rfind("snowdust", 0) == 0 && o["parent"].is_null()) ++dust;
        }
        EXPECT_EQ(snowfalls, s.snowfalls);
        EXPECT_EQ(piles, s.piles);
        EXPECT_EQ(balls, s.balls);
        EXPECT_EQ(dust, 0);
        const std::string sounds = readFile(dir + "/snd.txt");
        if (*s.sound) EXPECT_FALSE(framesOf(sounds, s.sound).empty()) << sounds;
        ASSERT_NE(camera, nullptr);
        if (s.frames == 520) {
            EXPECT_NEAR(ballObjects[0]->at("position")[0].get<double>(), 3, 0.1) << "made where the pile lay";
            EXPECT_EQ((*camera)["position"][0], 0.0) << "the view has not moved yet";
        }
        if (s.frames == 640) EXPECT_GT((*camera)["position"][0].get<double>(), 3) << "scrolled with the held ball";
        if (s.frames == 700) {
            EXPECT_EQ(ballObjects[0]->at("scale")[0].get<double>(), 0.7f) << "a small ball";
            EXPECT_LT(ballObjects[0]->at("position")[0].get<double>(), 20.8) << "spat to the left of the monster";
        }
        if (s.frames == 1000) {
            // Every step in the order it was played, each once.
            EXPECT_EQ(framesOf(sounds, "button"), (std::vector<int>{102, 762}));
            for (const char* one : {"leaf", "snowball", "suck", "spit"}) EXPECT_EQ(framesOf(sounds, one).size(), 1u) << one;
            EXPECT_LT(framesOf(sounds, "leaf")[0], framesOf(sounds, "snowball")[0]);
            EXPECT_LT(framesOf(sounds, "snowball")[0], framesOf(sounds, "suck")[0]);
            EXPECT_LT(framesOf(sounds, "suck")[0], framesOf(sounds, "spit")[0]);
            EXPECT_LT(framesOf(sounds, "spit")[0], 762);
        }
    }
}

}  // namespace
}  // namespace wl::test
