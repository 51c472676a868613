// The real program, headless: the picture, the dump, the sound log and replays.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/run.h"

namespace wl::test {
namespace {

using nlohmann::json;

struct Png { int width = 0, height = 0; bool valid = false; };

// Reads only the first 24 bytes: the 8-byte signature, a 4-byte chunk length, the IHDR name at 12,
// then width at 16 and height at 20. A short or different file returns with valid still false. The
// pixel data is not looked at, so valid speaks for the header alone.
Png readPng(const std::string& file) {
    std::string d = readFile(file);
    Png p;
    if (d.size() < 24 || d.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || d.compare(12, 4, "IHDR") != 0) return p;
    // Big-endian, as PNG stores its numbers. The uint8_t casts keep bytes above 127 from turning
    // negative and filling the upper bits: 640 is stored as 0, 0, 2, 128, and 2 * 256 + 128 gives
    // it back.
    auto u32 = [&](size_t at) {
        return int(uint8_t(d[at])) << 24 | int(uint8_t(d[at + 1])) << 16 | int(uint8_t(d[at + 2])) << 8 | int(uint8_t(d[at + 3]));
    };
    p.width = u32(16);
    p.height = u32(20);
    p.valid = true;
    return p;
}

// Grows one tree at viewport x: a press in the ground, moves up, a release.
std::string treeAt(int frame, float x) {
    // On a view 20 units high, viewport y 0.1, 0.25 and 0.4 are world y -8, -5 and -2. There are
    // two moves because tests count one branch segment for each.
    std::string s;
    s += std::to_string(frame) + " down " + std::to_string(x) + " 0.1\n";
    s += std::to_string(frame + 1) + " move " + std::to_string(x) + " 0.25\n";
    s += std::to_string(frame + 2) + " move " + std::to_string(x) + " 0.4\n";
    s += std::to_string(frame + 4) + " up " + std::to_string(x) + " 0.4\n";
    return s;
}

// Returns copies in dump order, and an empty vector when nothing has the name, so callers check
// the size before indexing.
std::vector<json> objectsNamed(const json& dump, const std::string& name) {
    std::vector<json> out;
    for (auto& o : dump["objects"]) if (o["name"] == name) out.push_back(o);
    return out;
}

TEST(Runner, HelpPrintsTheUsageLinesAndSucceedsWithoutStarting) {
    for (const char* flag : {"--help", "-h"}) {
        // Whatever else is asked, even what would be a fault on its own.
        RunResult r = runWoodland({"--headless", flag, "--frames", "x"});
        EXPECT_EQ(r.status, 0) << flag << ": " << r.err;
        EXPECT_THAT(r.out, ::testing::StartsWith("usage: woodland [--headless --frames N]")) << flag;
        EXPECT_THAT(r.out, ::testing::HasSubstr("\n                [--lang CODE]")) << "two real lines";
        // Catches a line break that was escaped twice and would show up as a backslash and an n.
        EXPECT_EQ(r.out.find("\\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "") << "nothing started";
    }
}

TEST(Runner, HeadlessRunWritesPictureDumpAndSoundLog) {
    std::string dir = tempDir("runner");
    writeFile(dir + "/r.txt", "# one tree\n" + treeAt(10, 0.5f));
    RunResult r = runWoodland({"--headless", "--frames", "30", "--size", "640x360", "--store", dir + "/s.json", "--replay",
                         dir + "/r.txt", "--screenshot", dir + "/shot.png", "--dump", dir + "/d.json", "--sound-log",
                         dir + "/sounds.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    Png png = readPng(dir + "/shot.png");
    EXPECT_TRUE(png.valid);
    EXPECT_EQ(png.width, 640);
    EXPECT_EQ(png.height, 360);

    json d = json::parse(readFile(dir + "/d.json"));
    EXPECT_EQ(d["frame"], 30);
    // Time advances by a fixed 1/60 second per frame, so 30 frames make exactly half a second
    // however long the run really takes.
    EXPECT_NEAR(d["time"].get<double>(), 0.5, 1e-9);
    EXPECT_EQ(d["hour"], "day");
    EXPECT_EQ(d["season"], "summer");
    for (const char* k : {"position", "orthoSize", "background"}) EXPECT_TRUE(d["camera"].contains(k)) << k;
    const json& first = d["objects"][0];
    for (const char* k : {"id", "name", "tag", "layer", "active", "parent", "position", "localPosition", "rotation", "scale",
                          "behaviours"})
        EXPECT_TRUE(first.contains(k)) << k;
    auto branches = objectsNamed(d, "branch(Clone)");
    ASSERT_EQ(branches.size(), 2u);
    EXPECT_EQ(branches[0]["tag"], "tree");
    EXPECT_EQ(branches[0]["layer"], 11);
    EXPECT_EQ(branches[0]["collider"]["kind"], "polygon");
    EXPECT_EQ(objectsNamed(d, "leaf(Clone)").size(), 1u);
    // Segments grow on the two move frames, each restarting the sound.
    EXPECT_EQ(readFile(dir + "/sounds.txt"), "11 treenew\n12 treenew\n");
}

TEST(Runner, ReplayReachesTheHandlersOnTheRightFrames) {
    std::string dir = tempDir("frames");
    // Pressed on frame 5 but not released: at frame 8 the drag is still going and has no leaves.
    writeFile(dir + "/r.txt", "5 down 0.5 0.1\n6 move 0.5 0.3\n");
    RunResult r = runWoodland({"--headless", "--frames", "8", "--store", dir + "/s.json", "--replay", dir + "/r.txt", "--dump",
                         dir + "/d.json", "--sound-log", dir + "/s.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    json d = json::parse(readFile(dir + "/d.json"));
    EXPECT_EQ(objectsNamed(d, "branch(Clone)").size(), 1u);
    EXPECT_TRUE(objectsNamed(d, "leaf(Clone)").empty());
    // The sound belongs to the move on frame 6; the press on frame 5 is silent.
    EXPECT_EQ(readFile(dir + "/s.txt"), "6 treenew\n");
    // Released on frame 9: the leaf comes then, not before.
    writeFile(dir + "/r.txt", "5 down 0.5 0.1\n6 move 0.5 0.3\n9 up 0.5 0.3\n");
    r = runWoodland({"--headless", "--frames", "9", "--store", dir + "/s.json", "--replay", dir + "/r.txt", "--dump",
                     dir + "/d.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(objectsNamed(json::parse(readFile(dir + "/d.json")), "leaf(Clone)").size(), 1u);
}

TEST(Runner, PointerEventsAfterAResizeInTheSameFrameAreMeasuredOnTheNewSize) {
    std::string dir = tempDir("resize-press");
    // Viewport x 0.75 on the new, narrower screen (4:3, not 16:9, so the same viewport point is
    // another world point there) is where the trunk must stand.
    writeFile(dir + "/r.txt", "5 resize 640 480\n5 down 0.75 0.1\n6 move 0.75 0.25\n7 move 0.75 0.4\n9 up 0.75 0.4\n");
    RunResult r = runWoodland({"--headless", "--frames", "12", "--store", dir + "/s.json", "--replay", dir + "/r.txt", "--dump",
                               dir + "/d.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    json d = json::parse(readFile(dir + "/d.json"));
    auto branches = objectsNamed(d, "branch(Clone)");
    ASSERT_FALSE(branches.empty()) << "the press was measured on the old size";
    // 0.75 lies a quarter of the view's width right of centre. At 640x480 the view is 26.67 units
    // wide, which puts the trunk at 6.67; measured at 16:9 it would stand at 8.89, far outside the
    // tolerance.
    EXPECT_NEAR(branches[0]["position"][0].get<double>(), 0.25 * 20 * 640.0 / 480.0, 0.05);
    // The expected trunk position above holds only while the view is centred on x 0.
    EXPECT_EQ(d["camera"]["position"][0].get<double>(), 0.0);
}

// Sets PATH for one test and puts it back after.
class ScopedPath {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may not survive the change. The given folder goes in front so that its programs are found
    // before the system's.
    explicit ScopedPath(const std::string& front) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        ::setenv("PATH", (front + ":" + old_).c_str(), 1);
    }
    ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }
private:
    std::string old_;
};

TEST(Runner, AResizeUnderAHeldFingerGrowsNothing) {
    std::string dir = tempDir("resize-held");
    const std::string drag = "5 down 0.6 0.1\n6 move 0.6 0.25\n7 move 0.6 0.4\n";
    // Returns the number of branch segments after 20 frames of the given replay. The store is
    // rewritten on each call so that the runs differ in nothing but the replay. The status check
    // is an EXPECT because an ASSERT cannot be used in a lambda that returns a value.
    auto branches = [&](const std::string& replay) {
        writeFile(dir + "/r.txt", replay);
        writeFile(dir + "/s.json", "{\"TUTORIAL\": 1, \"REVIEW\": 1}");
        RunResult r = runWoodland({"--headless", "--frames", "20", "--store", dir + "/s.json", "--replay", dir + "/r.txt",
                                   "--dump", dir + "/d.json"});
        EXPECT_EQ(r.status, 0) << r.err;
        return objectsNamed(json::parse(readFile(dir + "/d.json")), "branch(Clone)").size();
    };
    // The baseline: the same drag, still held at the last frame, with no resize.
    size_t still = branches(drag);
    // Without any segment here the comparisons below would pass by matching zero with zero.
    ASSERT_GT(still, 0u);
    // A new aspect ratio shifts the world point under a still finger: viewport x 0.6 is world x
    // 3.56 at 16:9, 4.33 at 844x390 and 2.67 at 1024x768. The last size keeps the ratio and
    // changes only the pixel count.
    for (const char* size : {"844 390", "1024 768", "640 360"}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(branches(drag + "10 resize " + size + "\n"), still) << "a segment grew with no pointer event";
    }
}

TEST(Runner, AHeadlessRunNeverOpensTheStoreLinkButSaysIt) {
    std::string dir = tempDir("store-link");
    // Stand-ins for the desktop's link openers: each leaves a mark if anything starts it.
    for (const char* opener : {"xdg-open", "gio", "kde-open", "gnome-open", "open", "sensible-browser"}) {
        std::string f = dir + "/" + opener;
        writeFile(f, "#!/bin/sh\ntouch '" + dir + "/opened'\n");
        ::chmod(f.c_str(), 0755);
    }
    // Has to outlive the runs below, since the child receives this process's environment when it
    // is spawned.
    ScopedPath path(dir);
    // Where an object of the dump stands, in viewport units of the 1280 x 720 default.
    auto at = [](const json& o) {
        // Takes the camera to be at the origin: the view is 35.56 units wide and 20 high, so an
        // object at (0, 5) gives 0.5 0.75.
        return std::to_string(0.5 + o["position"][0].get<double>() / (20 * 1280.0 / 720.0)) + " " +
               std::to_string(0.5 + o["position"][1].get<double>() / 20);
    };
    auto tapAt = [](int frame, const std::string& where) {
        return std::to_string(frame) + " down " + where + "\n" + std::to_string(frame + 1) + " up " + where + "\n";
    };
    // The store button opens the grown-ups' gate; the dump shows the digits it names.
    writeFile(dir + "/s.json", "{\"TUTORIAL\": 2}");
    RunResult r = runWoodland({"--headless", "--frames", "1", "--store", dir + "/s.json", "--dump", dir + "/d.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto submit = objectsNamed(json::parse(readFile(dir + "/d.json")), "submit");
    ASSERT_EQ(submit.size(), 1u);
    ASSERT_TRUE(submit[0]["active"].get<bool>()) << "the review prompt shows";
    std::string replay = tapAt(3, at(submit[0]));
    // Written afresh before each run, because a run can change the store: the last check of this
    // test finds REVIEW set by the program.
    writeFile(dir + "/s.json", "{\"TUTORIAL\": 2}");
    writeFile(dir + "/r.txt", replay);
    r = runWoodland({"--headless", "--frames", "8", "--store", dir + "/s.json", "--replay", dir + "/r.txt", "--dump", dir + "/d.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    json d = json::parse(readFile(dir + "/d.json"));
    std::vector<json> words = objectsNamed(d, "word");
    // Sorted by x, the words read from left to right, which is the order the digits have to be
    // tapped in.
    std::sort(words.begin(), words.end(), [](const json& a, const json& b) { return a["position"][0] < b["position"][0]; });
    int frame = 10;
    for (const json& w : words) {
        // The last character of the sprite name is the digit, and it also selects the key object
        // to tap.
        std::string sprite = w["sprite"]["name"];
        if (!std::isdigit(static_cast<unsigned char>(sprite.back()))) continue;  // a comma
        auto key = objectsNamed(d, std::string("key") + sprite.back());
        ASSERT_EQ(key.size(), 1u) << sprite;
        // Added to the replay that already holds the tap on the button. The final run starts from
        // the same store and repeats that tap, so the test depends on the gate naming the same
        // digits again.
        replay += tapAt(frame, at(key[0]));
        frame += 4;
    }
    // Taps start at frame 10 and are 4 frames apart, so three digits use 10, 14 and 18 and leave
    // the counter at 22.
    ASSERT_EQ(frame, 22) << "three digits named";
    writeFile(dir + "/s.json", "{\"TUTORIAL\": 2}");
    writeFile(dir + "/r.txt", replay);
    r = runWoodland({"--headless", "--frames", "30", "--store", dir + "/s.json", "--replay", dir + "/r.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The link has to be reported on stderr; otherwise the missing mark file could simply mean
    // that the link was never reached.
    EXPECT_THAT(r.err, ::testing::HasSubstr("market://details?id="));
    EXPECT_FALSE(std::filesystem::exists(dir + "/opened")) << "another program was started";
    EXPECT_EQ(json::parse(readFile(dir + "/s.json"))["REVIEW"], 1) << "the gate was passed";
}

TEST(Runner, ASwipeFromTheRightStripMovesTheViewAndStopsAtTheEnd) {
    std::string dir = tempDir("swipe");
    std::string replay;
    // Eight separate swipes on frames 2 to 5, 8 to 11 and so on up to 44 to 47. The remaining
    // frames of the 300 let the view come to rest before the dump.
    for (int i = 0; i < 8; ++i) {
        int f = 2 + i * 6;
        replay += std::to_string(f) + " down 0.99 0.5\n" + std::to_string(f + 1) + " move 0.6 0.5\n" +
                  std::to_string(f + 2) + " move 0.2 0.5\n" + std::to_string(f + 3) + " up 0.2 0.5\n";
    }
    writeFile(dir + "/r.txt", replay);
    RunResult r = runWoodland({"--headless", "--frames", "300", "--store", dir + "/s.json", "--replay", dir + "/r.txt", "--dump",
                         dir + "/d.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    json d = json::parse(readFile(dir + "/d.json"));
    // Half the view is 17.78 units wide, so a camera at 7.22 has its right edge exactly at x 25.
    EXPECT_NEAR(d["camera"]["position"][0].get<double>(), 25 - 10 * 1280.0 / 720.0, 1e-3);
}

TEST(Runner, ATappedStarShootsDownLeftWithItsTrailAndSounds) {
    std::string dir = tempDir("star");
    writeFile(dir + "/s.json", "{\"TUTORIAL\": 3, \"REVIEW\": 1}");
    // Frame 2700 is night, every star lit: find one in view.
    RunResult r = runWoodland({"--headless", "--frames", "2700", "--store", dir + "/s.json", "--dump", dir + "/d.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    json d = json::parse(readFile(dir + "/d.json"));
    ASSERT_EQ(d["hour"], "night");
    // One that the season button, which stands in front of the sky, does not cover.
    json button;
    for (auto& o : d["objects"])
        if (o["name"] == "seasonButton") button = o;
    ASSERT_FALSE(button.is_null());
    // Compares squared distances, which needs no root: the star must be more than 2 units from the
    // button's centre.
    auto clearOfButton = [&](const json& o) {
        double dx = o["position"][0].get<double>() - button["position"][0].get<double>();
        double dy = o["position"][1].get<double>() - button["position"][1].get<double>();
        return dx * dx + dy * dy > 2.0 * 2.0;
    };
    // The last match wins. The limits keep the star well inside a view that reaches 17.78 units to
    // each side and 10 units up, so the tap lands on the screen.
    json star;
    for (auto& o : d["objects"])
        if (o["name"] == "star(Clone)" && o["sprite"]["shown"] && std::abs(o["position"][0].get<double>()) < 12 &&
            o["position"][1].get<double>() < 9 && clearOfButton(o))
            star = o;
    ASSERT_FALSE(star.is_null());
    double x = star["position"][0], y = star["position"][1];
    // World to viewport for a camera at the origin: x 8.89 and y 5 both become 0.75.
    double vx = x / (2 * 10 * 1280.0 / 720.0) + 0.5, vy = (y + 10) / 20;
    writeFile(dir + "/r.txt", "2701 down " + std::to_string(vx) + " " + std::to_string(vy) + "\n2703 up " +
                                  std::to_string(vx) + " " + std::to_string(vy) + "\n");
    // Repeats the first run up to frame 2700 and taps one frame later. This counts on the star
    // having the same place and the same id in both runs.
    r = runWoodland({"--headless", "--frames", "2760", "--store", dir + "/s.json", "--replay", dir + "/r.txt", "--dump",
                     dir + "/d2.json", "--sound-log", dir + "/snd.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The star answers the press on 2701, not the release on 2703, and makes no second sound.
    EXPECT_EQ(readFile(dir + "/snd.txt"), "2701 star\n");
    json after = json::parse(readFile(dir + "/d2.json"));
    json moved, trail;
    for (auto& o : after["objects"]) {
        if (o["id"] == star["id"]) moved = o;
        if (o["name"] == "stardust(Clone)") trail = o;
    }
    ASSERT_FALSE(moved.is_null());
    ASSERT_FALSE(trail.is_null());
    double dx = moved["position"][0].get<double>() - x, dy = moved["position"][1].get<double>() - y;
    // From the press on 2701 to the dump at 2760 there are 59 frames, so the star should be about
    // 4.92 units to the left and 3.44 down.
    EXPECT_NEAR(dx, -5.0 * 59 / 60, 0.1) << "about a second at 5 units a second to the left";
    EXPECT_NEAR(dy, -3.5 * 59 / 60, 0.1);
    // Compared exactly, without a tolerance: the trail has to sit on the star itself, not a frame
    // behind it.
    EXPECT_EQ(trail["position"], moved["position"]);
    EXPECT_TRUE(trail["particles"]["emitting"]);
    EXPECT_GT(trail["particles"]["count"].get<int>(), 10);
}

}  // namespace
}  // namespace wl::test
