// Through the real program: a tree grown by a replayed drag, its cluster tapped for nuts, and a
// nut tapped where it lies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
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

std::string tap(int frame, double x, double y) {
    return std::to_string(frame) + " down " + at(x, y) + "\n" + std::to_string(frame + 2) + " up " + at(x, y) + "\n";
}

std::vector<json> tagged(const json& dump, const std::string& tag) {
    std::vector<json> out;
    for (auto& o : dump["objects"]) if (o["tag"] == tag) out.push_back(o);
    return out;
}

int lines(const std::string& log, const std::string& name) {
    std::istringstream in(log);
    int n = 0;
    for (std::string frame, what; in >> frame >> what;) n += what == name;
    return n;
}

struct Replay {
    std::string dir = tempDir("leaves");
    Replay() { writeFile(dir + "/s.json", "{\"TUTORIAL\": 3, \"REVIEW\": 1}"); }
    json run(const std::string& replay, int frames) {
        writeFile(dir + "/r.txt", replay);
        RunResult r = runWoodland({"--headless", "--frames", std::to_string(frames), "--store", dir + "/s.json",
                                   "--replay", dir + "/r.txt", "--dump", dir + "/d.json", "--sound-log", dir + "/snd.txt"});
        EXPECT_EQ(r.status, 0) << r.err;
        return json::parse(readFile(dir + "/d.json"));
    }
    std::string sounds() { return readFile(dir + "/snd.txt"); }
};

TEST(Leaves, FiveTapsOnAGrownClusterDropFiveNutsAndATappedNutHops) {
    Replay play;
    // A trunk drawn up from the ground ends in a cluster.
    const std::string tree = "10 down " + at(0, -8) + "\n11 move " + at(0, -6.5) + "\n12 move " + at(0, -5) +
                             "\n13 move " + at(0, -4) + "\n15 up " + at(0, -4) + "\n";
    json grown = play.run(tree, 40);
    auto clusters = tagged(grown, "leaf");
    ASSERT_EQ(clusters.size(), 1u);
    const double cx = clusters[0]["position"][0], cy = clusters[0]["position"][1];
    // Five taps on the cluster, beside its centre where no falling nut passes.
    std::string taps = tree;
    for (int i = 0; i < 5; ++i) taps += tap(60 + 20 * i, cx + 0.4, cy + 0.2);
    json dropped = play.run(taps, 300);
    auto nuts = tagged(dropped, "nut");
    ASSERT_EQ(nuts.size(), 5u);
    EXPECT_EQ(lines(play.sounds(), "leaf"), 5);
    EXPECT_EQ(lines(play.sounds(), "nuts"), 0);
    for (auto& n : nuts) {
        EXPECT_EQ(n["layer"], 10);
        EXPECT_EQ(n["collider"]["kind"], "circle");
        // At rest on the ground, or on nuts that fell on the same spot before it.
        const double r = 0.36 * n["scale"][0].get<double>();
        const double above = (n["position"][1].get<double>() - (-7 + r)) / (2 * r);
        EXPECT_NEAR(above, std::round(above), 0.1) << "on the ground or on a stack of nuts of radius 0.36 at its scale";
        EXPECT_NEAR(n["body"]["velocity"][1].get<double>(), 0, 0.05) << "lying still";
    }
    // The same run with a tap on the highest nut where it lies (nothing rests on it): it hops and sounds.
    json top = nuts[0];
    for (auto& n : nuts) if (n["position"][1].get<double>() > top["position"][1].get<double>()) top = n;
    const double nx = top["position"][0], ny = top["position"][1];
    json hopped = play.run(taps + tap(301, nx, ny), 312);
    EXPECT_EQ(tagged(hopped, "nut").size(), 5u);
    EXPECT_EQ(lines(play.sounds(), "leaf"), 5);
    EXPECT_EQ(lines(play.sounds(), "nuts"), 1);
    json moved;
    for (auto& n : hopped["objects"]) if (n["id"] == top["id"]) moved = n;
    ASSERT_FALSE(moved.is_null());
    EXPECT_GT(moved["position"][1].get<double>(), ny + 0.3) << "in the air";
}

}  // namespace
}  // namespace wl::test
