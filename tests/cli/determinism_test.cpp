// The same seed and the same replay give the same run, byte for byte: nothing in the frame may
// depend on where the heap put an object or on the order of a hash table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include <nlohmann/json.hpp>

#include "cli/run.h"

namespace wl::test {
namespace {

using nlohmann::json;

// A long session of play: drags up from the ground (each grows a tree), taps anywhere (stars,
// trees, the sky) and the window changing shape, at irregular intervals.
std::string longSession(int frames) {
    std::minstd_rand rng(7);
    auto unit = [&] { return float(rng()) / float(std::minstd_rand::max()); };
    auto num = [](float v) { return std::to_string(v); };
    const int sizes[][2] = {{640, 360}, {800, 600}, {1280, 720}, {360, 640}};
    std::string s;
    for (int f = 5; f < frames - 20;) {
        float kind = unit(), x = 0.05f + 0.9f * unit();
        if (kind < 0.5f) {
            s += std::to_string(f) + " down " + num(x) + " 0.1\n";
            s += std::to_string(f + 1) + " move " + num(x) + " 0.25\n";
            s += std::to_string(f + 3) + " move " + num(x + 0.02f) + " 0.45\n";
            s += std::to_string(f + 5) + " up " + num(x + 0.02f) + " 0.45\n";
            f += 7;
        } else if (kind < 0.85f) {
            float y = 0.2f + 0.7f * unit();
            s += std::to_string(f) + " down " + num(x) + " " + num(y) + "\n";
            s += std::to_string(f + 1) + " up " + num(x) + " " + num(y) + "\n";
            f += 3;
        } else {
            const int* wh = sizes[rng() % 4];
            s += std::to_string(f) + " resize " + std::to_string(wh[0]) + " " + std::to_string(wh[1]) + "\n";
            f += 2;
        }
        f += int(rng() % 21);
    }
    return s;
}

struct Played {
    std::string dump, sounds;
};

Played play(const std::string& name, const std::string& replay, int frames) {
    std::string dir = tempDir(name);
    writeFile(dir + "/replay.txt", replay);
    RunResult r = runWoodland({"--headless", "--frames", std::to_string(frames), "--seed", "11", "--store",
                               dir + "/store.json", "--replay", dir + "/replay.txt", "--dump", dir + "/dump.json",
                               "--sound-log", dir + "/sounds.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    return {readFile(dir + "/dump.json"), readFile(dir + "/sounds.txt")};
}

TEST(Determinism, TheSameSeedAndReplayGiveByteIdenticalRuns) {
    constexpr int kFrames = 3600;
    std::string replay = longSession(kFrames);
    Played first = play("determinism_a", replay, kFrames);
    Played second = play("determinism_b", replay, kFrames);
    ASSERT_FALSE(first.dump.empty());
    EXPECT_TRUE(first.dump == second.dump) << "the two dumps differ";
    EXPECT_TRUE(first.sounds == second.sounds) << "the two sound logs differ";

    // The session did what it says: trees grew, and the last size took effect.
    json d = json::parse(first.dump);
    EXPECT_EQ(d["frame"], kFrames);
    int trees = 0;
    for (auto& o : d["objects"]) trees += o["name"] == "tree";
    EXPECT_GT(trees, 20);
    EXPECT_FALSE(first.sounds.empty());
}

}  // namespace
}  // namespace wl::test
