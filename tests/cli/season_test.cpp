// Through the real program: the season button tapped to winter and back, each step seen in the
// dump and the sound log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/run.h"

namespace wl::test {
namespace {

using nlohmann::json;

// The button's place on a 1280x720 screen at the starting view: it stands with the view.
const std::string kButton = "0.542 0.91";

const json* named(const json& dump, const std::string& name) {
    for (auto& o : dump["objects"]) if (o["name"] == name) return &o;
    return nullptr;
}

std::vector<int> framesOf(const std::string& log, const std::string& name) {
    std::istringstream in(log);
    std::vector<int> out;
    for (std::string frame, what; in >> frame >> what;) if (what == name) out.push_back(std::stoi(frame));
    return out;
}

struct Step { int frames; std::string season; double minOpacity, maxOpacity; std::string button; bool snow; };

TEST(SeasonReplay, TheButtonTurnsWinterAndBackAndEveryStepShows) {
    const std::string dir = tempDir("season");
    writeFile(dir + "/s.json", "{\"TUTORIAL\": 3, \"REVIEW\": 1}");
    // Taps at frames 10 and 400 (about 6.5 s later, well after the first change has cleared).
    writeFile(dir + "/r.txt", "10 down " + kButton + "\n12 up " + kButton + "\n400 down " + kButton + "\n402 up " +
                                  kButton + "\n");
    const std::vector<Step> steps = {
        {11, "summer", 0, 0, "sprite/popup_winter", false},     // pressed, not yet tapped
        {40, "summer", 0.3, 0.6, "sprite/popup_winter", false},  // fading in
        {100, "winter", 1, 1, "sprite/popup_summer", true},      // black, turned
        {200, "winter", 0.2, 0.7, "sprite/popup_summer", true},  // fading out
        {380, "winter", 0, 0, "sprite/popup_summer", true},      // clear
        {520, "summer", 1, 1, "sprite/popup_winter", false},     // black again, turned back
        {700, "summer", 0, 0, "sprite/popup_winter", false},     // clear in summer
    };
    std::string lastSounds;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frames);
        RunResult r = runWoodland({"--headless", "--frames", std::to_string(s.frames), "--store", dir + "/s.json",
                                   "--replay", dir + "/r.txt", "--dump", dir + "/d.json", "--sound-log",
                                   dir + "/snd.txt"});
        ASSERT_EQ(r.status, 0) << r.err;
        json d = json::parse(readFile(dir + "/d.json"));
        EXPECT_EQ(d["season"], s.season);
        const json& black = *named(d, "black");
        const double a = black["sprite"]["color"][3];
        EXPECT_GE(a, s.minOpacity);
        EXPECT_LE(a, s.maxOpacity);
        EXPECT_EQ((*named(d, "seasonButton"))["sprite"]["name"], s.button);
        EXPECT_EQ((*named(d, "snow"))["active"], s.snow);
        EXPECT_EQ((*named(d, "groundWinter"))["active"], s.snow);
        EXPECT_EQ((*named(d, "bush"))["active"], !s.snow);
        EXPECT_EQ((*named(d, "cave"))["sprite"]["name"], s.snow ? "sprite/cave_winter" : "sprite/cave");
        lastSounds = readFile(dir + "/snd.txt");
    }
    EXPECT_EQ(framesOf(lastSounds, "button"), (std::vector<int>{12, 402})) << lastSounds;
}

}  // namespace
}  // namespace wl::test
