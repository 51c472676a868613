// One installation across several runs of the real program, sharing one store file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/run.h"

namespace wl::test {
namespace {

using nlohmann::json;

// Plays several runs of the program against one store file, so that what one run saves decides
// what the next one shows. Each run overwrites the replay, the dump and the sound log, so sounds()
// speaks of the latest run alone, while the store carries over. The tests read the dump for which
// objects are active and the store for the counters, and the order of their runs matters.
struct Installation {
    std::string dir = tempDir("installation");
    std::string store = dir + "/store.json";
    int runs = 0;

    json run(const std::string& replay, int frames = 120) {
        std::string r = dir + "/replay.txt", d = dir + "/dump.json";
        writeFile(r, replay);
        RunResult res = runWoodland({"--headless", "--frames", std::to_string(frames), "--store", store, "--replay", r, "--dump", d,
                               "--sound-log", dir + "/sounds.txt"});
        EXPECT_EQ(res.status, 0) << res.err;
        ++runs;
        return json::parse(readFile(d));
    }
    json stored() {
        std::string s = readFile(store);
        // json::parse throws on empty text, so a store with nothing in it is taken as an empty
        // object.
        return s.empty() ? json::object() : json::parse(s);
    }
    std::string sounds() { return readFile(dir + "/sounds.txt"); }
};

bool active(const json& dump, const std::string& name) {
    for (auto& o : dump["objects"])
        if (o["name"] == name) return o["active"].get<bool>();
    // Without this failure a misspelt name would return false and satisfy an EXPECT_FALSE.
    ADD_FAILURE() << "no object " << name;
    return false;
}

int count(const std::string& text, const std::string& word) {
    int n = 0;
    // Moving on by one character also counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// Two upward drags from near the ground, at x 0.3 and 0.7, grow the trees; the last line swipes
// left from the right edge.
const char* kTwoTreesAndASwipe =
    "10 down 0.3 0.1\n11 move 0.3 0.25\n12 move 0.3 0.4\n14 up 0.3 0.4\n"
    "20 down 0.7 0.1\n21 move 0.7 0.25\n22 move 0.7 0.4\n24 up 0.7 0.4\n"
    "40 down 0.97 0.5\n41 move 0.85 0.5\n42 move 0.75 0.5\n43 up 0.75 0.5\n";

TEST(Installation, TutorialFirstThenThePromptUntilAnswered) {
    Installation inst;
    // A first run that ends before the tutorial is done leaves the counter at 0.
    json d = inst.run("");
    EXPECT_TRUE(active(d, "tutorial"));
    EXPECT_FALSE(active(d, "popup"));
    // Passes whether the key is absent or stored as 0.
    EXPECT_EQ(inst.stored().value("TUTORIAL", 0), 0);
    // Two clusters and a swipe finish it.
    d = inst.run(kTwoTreesAndASwipe);
    EXPECT_FALSE(active(d, "tutorial"));
    EXPECT_FALSE(active(d, "popup")) << "never in the tutorial's run";
    EXPECT_EQ(inst.stored()["TUTORIAL"], 1);
    // The next start counts and shows the prompt.
    d = inst.run("");
    EXPECT_EQ(inst.stored()["TUTORIAL"], 2);
    EXPECT_TRUE(active(d, "popup"));
    EXPECT_FALSE(active(d, "tutorial"));
    // Tapping the decline button answers it: once "button", then never again.
    d = inst.run("10 down 0.604 0.4425\n12 up 0.604 0.4425\n");
    EXPECT_FALSE(active(d, "popup"));
    EXPECT_EQ(inst.stored()["REVIEW"], 1);
    EXPECT_EQ(count(inst.sounds(), "button"), 1);
    d = inst.run("");
    EXPECT_FALSE(active(d, "popup"));
    // The run with the tap counted as the third play, so this one is the fourth.
    EXPECT_EQ(inst.stored()["TUTORIAL"], 4);
}

TEST(Installation, HoldingDMakesTheNextStartAFirstStart) {
    Installation inst;
    writeFile(inst.store, "{\"TUTORIAL\": 5, \"REVIEW\": 1}");
    json d = inst.run("20 key D down\n30 key D up\n");
    EXPECT_EQ(inst.stored(), json::object()) << "erased, and kept when the toy closed";
    d = inst.run("");
    EXPECT_TRUE(active(d, "tutorial"));
}

}  // namespace
}  // namespace wl::test
