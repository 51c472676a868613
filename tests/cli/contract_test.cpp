// Every child that a behaviour reaches by path, in a template or in the scene, and every part or
// behaviour it needs there: renamed, removed, or stripped of that part in a copy of the content,
// each stops the start with one line that names the file, the place and what is missing, and exit
// status 2, before any frame; never a crash later, on a tap, at night or in winter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <thread>

#include "cli/run.h"

namespace wl::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

// A place that behaviours look up: a path of names from the file's root (in the scene, from a
// top-level object; empty for a template's own object), and what they need to find there: part
// keys as the content writes them, or "behaviour X". A behaviour's own object in the scene is
// reached as itself, not by its name: only what it carries counts.
struct LookedUp {
    std::string file;
    std::string path;
    std::vector<std::string> needs;
    bool byName = true;
};

// Every path component counts on its own: a child on the way renamed loses what lies below it.
const std::vector<LookedUp> kLookedUp{
    // Templates, their own objects' parts and the children their own behaviours reach.
    {"templates/flower.json", "", {"animator", "collider"}},
    {"templates/flower.json", "petal", {"sprite"}},
    {"templates/koala.json", "", {"animator"}},
    {"templates/koala.json", "koala_body", {}},
    {"templates/koala.json", "koala_body/santahat", {"sprite"}},
    {"templates/leaf.json", "", {"animator", "collider"}},
    {"templates/leaf.json", "body", {"sprite"}},
    {"templates/leaf.json", "nut (1)", {}},
    {"templates/leaf.json", "nut (2)", {}},
    {"templates/leaf.json", "nut (3)", {}},
    {"templates/leaf.json", "nut (4)", {}},
    {"templates/leaf.json", "nut (5)", {}},
    {"templates/nut.json", "", {"body"}},
    {"templates/owl.json", "", {"animator", "collider"}},
    {"templates/owl.json", "owl_body", {}},
    {"templates/owl.json", "owl_body/santahat", {"sprite"}},
    {"templates/sloth.json", "", {"animator"}},
    {"templates/sloth.json", "sloth_body", {}},
    {"templates/sloth.json", "sloth_body/santahat", {"sprite"}},
    {"templates/snowball.json", "", {"body"}},
    {"templates/snowball.json", "snowman_face", {"sprite"}},
    {"templates/snowball.json", "snowman_arm", {"sprite"}},
    {"templates/snowfall.json", "", {"particles"}},
    {"templates/snowfall.json", "snowdust", {"particles"}},
    {"templates/snowpile.json", "", {"collider"}},
    {"templates/snowpile.json", "snowpile_body", {"sprite"}},
    {"templates/squirrel.json", "", {"animator"}},
    {"templates/star.json", "", {"sprite", "collider"}},
    // Templates' children and parts that behaviours reach in the clones they make or meet.
    {"templates/leaf.json", "owl_stop", {}},
    {"templates/nut.json", "nut_before", {}},
    {"templates/sloth.json", "", {"behaviour SlothControl"}},
    {"templates/snowpile.json", "", {"behaviour SnowpileControl"}},
    {"templates/fish.json", "fish_body", {"sprite"}},
    {"templates/stardust.json", "", {"particles"}},
    {"templates/cloudParticle.json", "", {"particles"}},
    {"templates/splash.json", "", {"particles"}},
    {"templates/sprout.json", "", {"animator"}},
    {"templates/branch.json", "", {"collider"}},
    // The scene: behaviours' own objects' parts, the children they find by path and the objects
    // their fields name.
    {"scene/woodland.json", "Main Camera", {"audio", "behaviour SystemControl"}},
    {"scene/woodland.json", "Main Camera/fog", {"sprite"}},
    {"scene/woodland.json", "Main Camera/sun", {"sprite"}},
    {"scene/woodland.json", "Main Camera/moon", {"sprite"}},
    {"scene/woodland.json", "Main Camera/gate", {"sprite"}, false},
    {"scene/woodland.json", "Main Camera/gate/instruction", {"sprite"}},
    {"scene/woodland.json", "Main Camera/gate/digitLine", {}},
    {"scene/woodland.json", "Main Camera/rays", {"sprite"}},
    {"scene/woodland.json", "Main Camera/popup", {"sprite"}},
    {"scene/woodland.json", "Main Camera/seasonButton", {"sprite"}, false},
    {"scene/woodland.json", "Main Camera/snow", {"particles"}},
    {"scene/woodland.json", "lighting", {}},
    {"scene/woodland.json", "sky", {}},
    {"scene/woodland.json", "far", {}},
    {"scene/woodland.json", "far/hillsSummer", {}},
    {"scene/woodland.json", "far/hillsSummer/hills0", {"sprite"}},
    {"scene/woodland.json", "far/hillsWinter", {}},
    {"scene/woodland.json", "far/hillsWinter/hills0", {"sprite"}},
    {"scene/woodland.json", "cloud", {"sprite", "collider", "audio"}},
    {"scene/woodland.json", "cloud/rain", {"particles"}},
    {"scene/woodland.json", "Field", {}},
    {"scene/woodland.json", "Field/groundSummer", {}},
    {"scene/woodland.json", "Field/groundWinter", {}},
    {"scene/woodland.json", "Field/bush", {"sprite"}},
    {"scene/woodland.json", "Field/cave", {"sprite"}},
    {"scene/woodland.json", "near", {}},
    {"scene/woodland.json", "near/frontSummer", {}},
    {"scene/woodland.json", "near/frontWinter", {}},
    {"scene/woodland.json", "tutorial", {"animator"}},
    {"scene/woodland.json", "tutorial/rightArea", {}},
    {"scene/woodland.json", "tutorial/leftArea", {}},
    {"scene/woodland.json", "Pond", {"audio"}},
    {"scene/woodland.json", "Pond/rock", {"sprite"}},
    {"scene/woodland.json", "Pond/water", {"particles"}},
    {"scene/woodland.json", "Pond/finger", {"collider"}},
    {"scene/woodland.json", "Pond/pondMask", {}},
    {"scene/woodland.json", "Pond/ice", {"sprite", "animator"}},
    {"scene/woodland.json", "rainbow", {"sprite"}, false},
    {"scene/woodland.json", "mushroom", {"animator"}, false},
    {"scene/woodland.json", "mushroom/mushroom_body", {"sprite"}},
    {"scene/woodland.json", "black", {"sprite"}},
    {"scene/woodland.json", "monster", {"behaviour MonsterControl"}},
    {"scene/woodland.json", "monster/eyes", {}},
    {"scene/woodland.json", "monster/eyes/interFace", {}},
    {"scene/woodland.json", "monster/eyes/shine", {"sprite"}},
    {"scene/woodland.json", "monster/mouth", {}},
    {"scene/woodland.json", "monster/mouth/tongue", {}},
};

std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> names;
    for (size_t at = 0; at < path.size();) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        names.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return names;
}

// The list that holds the object at the path and its index there; the scene's top level is its
// "objects", a template's root is in no list (index -1).
std::pair<json*, int> locate(json& file, const std::string& path, bool scene) {
    std::vector<std::string> names = split(path);
    json* list = scene ? &file["objects"] : nullptr;
    json* at = scene ? nullptr : &file;
    int index = -1;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0 || !scene) list = &(*at)["children"];
        index = -1;
        for (size_t k = 0; k < list->size(); ++k)
            if ((*list)[k].value("name", "") == names[i]) {
                index = int(k);
                break;
            }
        if (index < 0) throw std::runtime_error("no " + path + " to break");
        at = &(*list)[size_t(index)];
    }
    return {list, index};
}

json& objectAt(json& file, const std::string& path, bool scene) {
    auto [list, index] = locate(file, path, scene);
    return index < 0 ? file : (*list)[size_t(index)];
}

std::string partPhrase(const std::string& need) {
    static const std::map<std::string, std::string> phrases{
        {"sprite", "a sprite"},     {"animator", "an animator"}, {"audio", "an audio source"},
        {"particles", "particles"}, {"collider", "a collider"},  {"body", "a body"}};
    if (need.rfind("behaviour ", 0) == 0) return "the behaviour " + need.substr(10);
    return phrases.at(need);
}

struct Case {
    std::string name;  // "templates/koala.json: koala_body renamed"
    std::string file;
    std::function<void(json&)> breakIt;
    std::vector<std::string> mustSay;  // besides the file
};

std::vector<Case> cases() {
    std::vector<Case> all;
    for (const LookedUp& l : kLookedUp) {
        bool scene = l.file.rfind("scene/", 0) == 0;
        std::string name = l.path.empty() ? "" : split(l.path).back();
        if (!l.path.empty() && l.byName) {
            all.push_back({l.file + ": " + l.path + " renamed", l.file,
                           [=](json& j) { objectAt(j, l.path, scene)["name"] = name + " (renamed)"; }, {name}});
            all.push_back({l.file + ": " + l.path + " removed", l.file,
                           [=](json& j) {
                               auto [list, index] = locate(j, l.path, scene);
                               list->erase(size_t(index));
                           },
                           {name}});
        }
        for (const std::string& need : l.needs) {
            all.push_back({l.file + ": " + (l.path.empty() ? "its own object" : l.path) + " without " + need, l.file,
                           [=](json& j) {
                               json& o = objectAt(j, l.path, scene);
                               if (need.rfind("behaviour ", 0) != 0) {
                                   if (o.erase(need) == 0) throw std::runtime_error("no " + need + " to remove");
                                   return;
                               }
                               json& list = o["behaviours"];
                               for (size_t k = 0; k < list.size(); ++k)
                                   if (list[k]["class"] == need.substr(10)) {
                                       list.erase(k);
                                       return;
                                   }
                               throw std::runtime_error("no " + need + " to remove");
                           },
                           {partPhrase(need)}});
        }
    }
    return all;
}

// A copy of the content to break: the scene and the templates copied, the pictures and sounds
// shared through links.
std::string contentCopy(const std::string& dir) {
    fs::create_directory(dir);
    for (const auto& entry : fs::directory_iterator(WOODLAND_TEST_ASSETS)) {
        std::string name = entry.path().filename().string();
        if (name == "scene" || name == "templates") fs::copy(entry.path(), dir + "/" + name, fs::copy_options::recursive);
        else fs::create_directory_symlink(entry.path(), dir + "/" + name);
    }
    return dir;
}

void editJson(const std::string& file, const std::function<void(json&)>& edit) {
    json j = json::parse(readFile(file));
    edit(j);
    writeFile(file, j.dump(1));
}

struct Outcome {
    RunResult run;
    bool dumped = false;
    std::string notBroken;  // why the case could not be set up
};

// Breaks the copy in dir as the case says and runs it for some frames, with a replay if one is given.
Outcome runBroken(const std::string& dir, const Case& c, int frames = 2, const std::string& replay = "") {
    Outcome o;
    std::string assets = contentCopy(dir + "/assets");
    try {
        editJson(assets + "/" + c.file, c.breakIt);
    } catch (const std::exception& e) {
        o.notBroken = e.what();
        return o;
    }
    std::vector<std::string> args{"--headless", "--frames", std::to_string(frames), "--store", dir + "/store.json",
                                  "--assets",   assets,     "--dump",               dir + "/dump.json"};
    if (!replay.empty()) args.insert(args.end(), {"--replay", replay});
    o.run = runWoodlandIn(dir, args);
    o.dumped = fs::exists(dir + "/dump.json");
    return o;
}

// "woodland: FILE: PLACE: WHAT" and nothing else.
void expectOneLineNaming(const Outcome& o, const Case& c) {
    ASSERT_EQ(o.notBroken, "");
    const RunResult& r = o.run;
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    std::smatch m;
    static const std::regex line("^woodland: ((scene|templates)/[^:]+\\.json): ([^:]+): ([^\\n]+)\\n$");
    ASSERT_TRUE(std::regex_match(r.err, m, line)) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.file)) << "the broken file is named";
    for (const std::string& what : c.mustSay) EXPECT_THAT(std::string(m[4]), HasSubstr(what));
    EXPECT_FALSE(o.dumped) << "nothing started";
}

TEST(Contract, EveryLookedUpChildAndPartRenamedOrRemovedStopsTheStartInOneLine) {
    {
        // The untouched copy starts and runs.
        std::string dir = tempDir("contract-intact");
        Outcome o = runBroken(dir, {"intact", "scene/woodland.json", [](json&) {}, {}});
        ASSERT_EQ(o.run.status, 0) << o.run.err;
        ASSERT_TRUE(o.dumped);
    }
    const std::vector<Case> all = cases();
    std::vector<Outcome> outcomes(all.size());
    std::string root = tempDir("contract-cases");
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    unsigned n = std::max(2u, std::min(6u, std::thread::hardware_concurrency()));
    for (unsigned w = 0; w < n; ++w)
        workers.emplace_back([&] {
            for (size_t i; (i = next++) < all.size();) {
                std::string dir = root + "/" + std::to_string(i);
                fs::create_directory(dir);
                outcomes[i] = runBroken(dir, all[i]);
            }
        });
    for (auto& t : workers) t.join();
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        expectOneLineNaming(outcomes[i], all[i]);
    }
}

// The two faults first seen as crashes: the scene's mushroom body renamed (the toy died in its
// first frames), and the leaf cluster's body renamed, which killed the toy at the first drag that
// ended in a cluster. Both now stop the start, the second with the drag still to come.
TEST(Contract, TheMushroomsBodyAndTheLeafsBodyRenamedStopTheStart) {
    Case mushroom{"mushroom_body renamed", "scene/woodland.json",
                  [](json& j) { objectAt(j, "mushroom/mushroom_body", true)["name"] = "mushroom_cap"; },
                  {"\"mushroom_body\""}};
    Outcome stopped = runBroken(tempDir("contract-mushroom"), mushroom);
    expectOneLineNaming(stopped, mushroom);
    // Its behaviour and its animator both reach the body; the loader tells the first it meets.
    EXPECT_THAT(stopped.run.err, HasSubstr("scene/woodland.json: objects[13]."));

    // A drag up from the ground in the middle of the view: a trunk, and a leaf cluster on release.
    std::string replay = tempDir("contract-drag") + "/drag.txt";
    writeFile(replay, "10 down 0.5 0.12\n11 move 0.5 0.2\n12 move 0.5 0.3\n13 move 0.5 0.4\n"
                      "14 move 0.5 0.5\n15 move 0.5 0.6\n16 up 0.5 0.6\n");
    Case intact{"intact", "templates/leaf.json", [](json&) {}, {}};
    std::string played = tempDir("contract-drag-intact");
    Outcome grown = runBroken(played, intact, 30, replay);
    ASSERT_EQ(grown.run.status, 0) << grown.run.err;
    EXPECT_THAT(readFile(played + "/dump.json"), HasSubstr("\"leaf(Clone)\"")) << "the drag ends in a cluster";

    Case leaf{"leaf body renamed", "templates/leaf.json",
              [](json& j) { objectAt(j, "body", false)["name"] = "leaves"; },
              {"\"body\""}};
    std::string broken = tempDir("contract-leaf");
    Outcome o = runBroken(broken, leaf, 30, replay);
    expectOneLineNaming(o, leaf);
    EXPECT_THAT(o.run.err, HasSubstr("templates/leaf.json: "));
}

// Play gives every animal and cluster a holder, but content may place a template straight into
// the woodland: a koala, an owl's cluster or a branch piece with no holder must not crash the
// koala's move, an owl's search or the animal count. Each template placed once, then a session of
// drags and taps through day, night and the morning.
TEST(Contract, TemplatesPlacedStraightIntoTheWoodlandPlayThrough) {
    std::string dir = tempDir("contract-placed");
    std::string assets = contentCopy(dir + "/assets");
    std::vector<std::string> templates;
    for (const auto& entry : fs::directory_iterator(assets + "/templates")) templates.push_back(entry.path().stem().string());
    std::sort(templates.begin(), templates.end());
    ASSERT_FALSE(templates.empty());
    editJson(assets + "/scene/woodland.json", [&](json& j) {
        float x = -20;
        for (const std::string& name : templates) {
            j["objects"].push_back({{"template", name}, {"position", {x, 0, 0}}});
            x += 2;
        }
    });
    constexpr int kFrames = 4000;
    std::minstd_rand rng(22);
    auto unit = [&] { return std::to_string(float(rng()) / float(std::minstd_rand::max())); };
    std::string replay;
    for (int f = 5; f < kFrames - 10; f += 9) {
        std::string x = unit(), y = unit();
        replay += std::to_string(f) + " down " + x + " " + y + "\n";
        if (f % 2) replay += std::to_string(f + 2) + " move " + x + " " + unit() + "\n";
        replay += std::to_string(f + 4) + " up " + x + " " + y + "\n";
    }
    writeFile(dir + "/replay.txt", replay);
    RunResult r = runWoodlandIn(dir, {"--headless", "--frames", std::to_string(kFrames), "--store", dir + "/store.json",
                                      "--assets", assets, "--replay", dir + "/replay.txt", "--dump", dir + "/dump.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    json dump = json::parse(readFile(dir + "/dump.json"));
    EXPECT_EQ(dump["hour"], "morning") << "the session lasts into the morning";
}

}  // namespace
}  // namespace wl::test
