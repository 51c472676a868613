// Through the real program: a replay grows three trees and a long branch and shakes nuts from a
// cluster; the dumps show the animals that came for them, by day and at night.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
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

// A replay written a gesture at a time, each after the last.
struct Gestures {
    std::ostringstream out;
    int frame = 10;
    void drag(const std::vector<std::pair<double, double>>& path) {
        out << frame++ << " down " << at(path[0].first, path[0].second) << "\n";
        for (size_t i = 1; i < path.size(); ++i) out << frame++ << " move " << at(path[i].first, path[i].second) << "\n";
        out << frame + 1 << " up " << at(path.back().first, path.back().second) << "\n";
        frame += 4;
    }
    void trunk(double x, double top) {
        std::vector<std::pair<double, double>> path{{x, -8}};
        for (double y = -7.5; y <= top; y += 0.5) path.push_back({x, y});
        drag(path);
    }
    void tap(double x, double y) {
        out << frame << " down " << at(x, y) << "\n" << frame + 2 << " up " << at(x, y) << "\n";
        frame += 20;
    }
};

// Three trunks of about ten segments each, a branch of seven to the left from the third, and
// four taps on the right-hand tree's cluster: nuts near where squirrels come in, yet clear of
// the cave monster's trigger (from x 14), which would eat them first.
std::string woodland() {
    Gestures g;
    g.trunk(12, 3);
    g.trunk(9, 4);
    g.trunk(3, 3.5);
    std::vector<std::pair<double, double>> branch{{3, 0}};
    for (double x = 2.5; x >= -4.5; x -= 0.5) branch.push_back({x, 0.2});
    g.drag(branch);
    g.frame = 130;
    for (int i = 0; i < 4; ++i) g.tap(12.15, 2.3);
    return g.out.str();
}

struct Dump {
    json d;
    std::map<int, const json*> byId;
    explicit Dump(json j) : d(std::move(j)) {
        for (auto& o : d["objects"]) byId[o["id"].get<int>()] = &o;
    }
    std::vector<const json*> tagged(const std::string& tag) const {
        std::vector<const json*> out;
        for (auto& o : d["objects"]) if (o["tag"] == tag) out.push_back(&o);
        return out;
    }
    const json* parent(const json& o) const { return o["parent"].is_null() ? nullptr : byId.at(o["parent"].get<int>()); }
    const json* child(const json& o, const std::string& name) const {
        for (auto& c : d["objects"]) if (c["name"] == name && !c["parent"].is_null() && c["parent"] == o["id"]) return &c;
        return nullptr;
    }
};

Dump run(const std::string& replay, int frames) {
    std::string dir = tempDir("animals");
    writeFile(dir + "/s.json", "{\"TUTORIAL\": 3, \"REVIEW\": 1}");
    writeFile(dir + "/r.txt", replay);
    RunResult r = runWoodland({"--headless", "--frames", std::to_string(frames), "--store", dir + "/s.json",
                               "--replay", dir + "/r.txt", "--dump", dir + "/d.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    return Dump(json::parse(readFile(dir + "/d.json")));
}

TEST(Animals, AfterThirtySecondsKoalasClingASlothCreepsAndASquirrelHasEaten) {
    Dump day = run(woodland(), 1800);
    auto koalas = day.tagged("koala");
    EXPECT_GE(koalas.size(), 2u) << "more than twelve upright segments";
    for (const json* k : koalas) {
        const json* holder = day.parent(*k);
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ((*holder)["name"], "TREE");
    }
    auto sloths = day.tagged("sloth");
    ASSERT_EQ(sloths.size(), 1u) << "seven horizontal segments";
    EXPECT_EQ((*day.parent(*sloths[0]))["name"], "TREE");
    EXPECT_EQ(day.tagged("squirrel").size(), 1u);
    EXPECT_EQ(day.d["hour"], "evening");
    // A nut the squirrel let go has no collider and drops out of the scene within about 45 frames,
    // so look for one at dumps 30 frames apart from here on: within one meal (5 s) one is let go.
    auto eatenIn = [](const Dump& d) {
        int eaten = 0;
        for (const json* n : d.tagged("Untagged")) {
            if ((*n)["name"] != "nut(Clone)") continue;
            const json* before = d.child(*n, "nut_before");
            if (before && (*before)["active"] == false) ++eaten;
        }
        return eaten;
    };
    int eaten = eatenIn(day);
    for (int frames = 1830; frames <= 2130 && eaten == 0; frames += 30) eaten = eatenIn(run(woodland(), frames));
    EXPECT_GE(eaten, 1) << "an eaten nut, its whole look gone";
}

TEST(Animals, AtNightOwlsPerchOnChosenClusters) {
    Dump night = run(woodland(), 3300);
    ASSERT_EQ(night.d["hour"], "night");
    auto owls = night.tagged("owl");
    ASSERT_EQ(owls.size(), 2u) << "four clusters";
    for (const json* o : owls) {
        const json* cluster = night.parent(*o);
        ASSERT_NE(cluster, nullptr) << "perched";
        EXPECT_EQ((*cluster)["tag"], "leaf");
        EXPECT_EQ((*night.parent(*cluster))["name"], "LEAF");
        EXPECT_EQ((*o)["animator"]["fly"], 0.0);
    }
}

}  // namespace
}  // namespace wl::test
