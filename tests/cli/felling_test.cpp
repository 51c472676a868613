// Felling through the real program: a replay grows a tree, taps its trunk and then the axe; the
// dump shows the felled segment tipping over its cut and then gone, the lower segments standing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/run.h"

namespace wl::test {
namespace {

using nlohmann::json;

// The default 1280x720 view at the start: 20 units high, centred on the origin.
constexpr double kHalfWidth = 10 * 1280.0 / 720.0;
std::string at(double worldX, double worldY) {
    return std::to_string(worldX / (2 * kHalfWidth) + 0.5) + " " + std::to_string((worldY + 10) / 20);
}

std::vector<json> named(const json& dump, const std::string& name) {
    std::vector<json> out;
    for (auto& o : dump["objects"]) if (o["name"] == name) out.push_back(o);
    return out;
}

TEST(Felling, ATapOnATrunkThenOnTheAxeFellsTheSegmentWhichTipsOverAndFallsOutOfTheScene) {
    std::string dir = tempDir("felling");
    writeFile(dir + "/s.json", "{\"TUTORIAL\": 3, \"REVIEW\": 1}");
    const double x = 7;
    // A trunk of three segments: up from the ground to y -4, 0 and 4.
    std::string replay = "5 down " + at(x, -8) + "\n6 move " + at(x, -4) + "\n7 move " + at(x, 0) + "\n8 move " +
                         at(x, 4) + "\n10 up " + at(x, 4) + "\n";
    // A tap on the top segment sets the axe there; a press on its head fells the segment.
    replay += "20 down " + at(x, 2) + "\n22 up " + at(x, 2) + "\n";
    replay += "40 down " + at(x + 1.2, 2) + "\n42 up " + at(x + 1.2, 2) + "\n";
    writeFile(dir + "/r.txt", replay);
    auto run = [&](int frames, const std::string& dump) {
        RunResult r = runWoodland({"--headless", "--frames", std::to_string(frames), "--store", dir + "/s.json",
                                   "--replay", dir + "/r.txt", "--dump", dir + "/" + dump, "--sound-log",
                                   dir + "/snd.txt"});
        EXPECT_EQ(r.status, 0) << r.err;
        return json::parse(readFile(dir + "/" + dump));
    };

    json before = run(39, "before.json");
    auto trees = named(before, "tree");
    ASSERT_EQ(trees.size(), 3u);
    ASSERT_EQ(named(before, "leaf(Clone)").size(), 1u);
    json felledBefore = trees[2];
    json rest = named(run(12, "rest.json"), "ax")[0]["position"];
    EXPECT_NEAR(named(before, "ax")[0]["position"][0].get<double>(), x, 0.05) << "set on the trunk";

    // A second after the cut: off the tree, tipped over to the left about its cut (standing
    // straight, it falls away from the blade), in front of the ground; the axe back at rest.
    json falling = run(40 + 60, "falling.json");
    json felled;
    for (auto& o : falling["objects"]) if (o["id"] == felledBefore["id"]) felled = o;
    ASSERT_FALSE(felled.is_null());
    EXPECT_TRUE(felled["parent"].is_null());
    EXPECT_NEAR(felled["position"][0].get<double>(), felledBefore["position"][0].get<double>(), 1e-3);
    EXPECT_NEAR(felled["position"][1].get<double>(), felledBefore["position"][1].get<double>(), 1e-3);
    const double turned = felled["rotation"][2].get<double>();
    EXPECT_GT(turned, 20);
    EXPECT_LT(turned, 180);
    EXPECT_LT(felled["position"][2].get<double>(), -20) << "in front of the front grass";
    EXPECT_EQ(named(falling, "ax")[0]["position"], rest);

    // Four seconds after the cut (frame 40) it has fallen out of the scene: the segment, its
    // branch, corner and leaves are gone.
    json after = run(40 + 240, "after.json");
    EXPECT_EQ(named(after, "tree").size(), 2u);
    EXPECT_EQ(named(after, "branch(Clone)").size(), 2u);
    EXPECT_EQ(named(after, "corner(Clone)").size(), 2u);
    EXPECT_TRUE(named(after, "leaf(Clone)").empty());
    EXPECT_TRUE(named(after, "leaf").empty());
    for (auto& o : after["objects"]) EXPECT_NE(o["id"], felledBefore["id"]);
    for (auto& b : named(after, "branch(Clone)")) EXPECT_TRUE(b["collider"]["enabled"]);
    std::string sounds = readFile(dir + "/snd.txt");
    EXPECT_NE(sounds.find("22 ax\n"), std::string::npos) << sounds;
    EXPECT_NE(sounds.find("40 treecut\n"), std::string::npos) << sounds;
}

}  // namespace
}  // namespace wl::test
