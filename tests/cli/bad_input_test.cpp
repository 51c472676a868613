// Faults in the command line, the replay and the content each stop the start with one clear
// line that names the file, the place and what is wrong, and exit status 2.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/run.h"

namespace wl::test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Builds arguments for a start that would run two frames if nothing were wrong. The case's own
// options go at the end, so that the fault under test is the one thing added to a complete command
// line.
std::vector<std::string> headless(std::vector<std::string> more = {}) {
    std::vector<std::string> a{"--headless", "--frames", "2", "--store", tempDir("store") + "/s.json"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// Checks a refused start: status 2, the expected words anywhere in the error output, and exactly
// one newline in it. A message without its closing newline fails as surely as one spread over two
// lines.
void expectOneLineFailure(const RunResult& r, const std::string& mustSay) {
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr(mustSay));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
}

TEST(BadInput, UnknownOptionsAndValues) {
    // The arguments here are whole command lines, not additions to headless(), because some cases
    // are about what is left out: one has no --frames at all, another ends right after --frames
    // with no value behind it.
    struct Case { std::vector<std::string> args; std::string says; };
    for (const Case& c : std::vector<Case>{
             {{"--headless", "--frames", "3", "--bogus"}, "unknown option \"--bogus\""},
             {{"--headless", "--frames", "many"}, "--frames: expected a whole number"},
             {{"--headless", "--frames", "3", "--size", "12x"}, "--size: expected WIDTHxHEIGHT"},
             {{"--headless", "--frames", "3", "--dt", "-1"}, "--dt: expected seconds"},
             {{"--headless"}, "--headless needs --frames"},
             {{"--headless", "--frames"}, "option --frames needs a value"},
         }) {
        expectOneLineFailure(runWoodland(c.args), c.says);
    }
}

TEST(BadInput, UnreadableReplayLineNamesFileAndLine) {
    std::string dir = tempDir("replay");
    std::string file = dir + "/r.txt";
    writeFile(file, "# a comment\n5 down 0.5 0.5\n7 wiggle 1 2\n");
    expectOneLineFailure(runWoodland(headless({"--replay", file})), file + ":3: unknown event \"wiggle\"");
    writeFile(file, "5 down 0.5\n");
    expectOneLineFailure(runWoodland(headless({"--replay", file})), file + ":1: expected \"down X Y\"");
    // Nothing has written missing.txt, so here the failure is in opening the replay and the
    // message carries no line number.
    expectOneLineFailure(runWoodland(headless({"--replay", dir + "/missing.txt"})), "missing.txt: cannot be read");
}

// Each case breaks one thing in a copy of the content.
struct ContentCase {
    std::string name;
    // Also the path the message is expected to name, though some cases check only the part after
    // it.
    std::string file;  // relative to the assets folder
    // Changes the parsed file in place; the test then writes the result back into the copy.
    std::function<void(json&)> breakIt;
    // A part of the error line, not the whole of it, so a case may leave out the file name or the
    // start of the path.
    std::string says;
};

TEST(BadInput, BrokenContentStopsTheStart) {
    // The scene cases go by position: objects[1].behaviours[0] has to be the CreateTree that owns
    // "corner" and "leaf". Putting another object or behaviour before it in the scene file changes
    // both what is broken and the path in the message, so the indices here must follow.
    std::vector<ContentCase> cases{
        {"unknown component", "scene/woodland.json", [](json& j) { j["objects"][1]["wobble"] = 1; },
         "scene/woodland.json: objects[1]: unknown key \"wobble\""},
        {"unknown behaviour", "scene/woodland.json", [](json& j) { j["objects"][1]["behaviours"][0]["class"] = "Nope"; },
         "objects[1].behaviours[0].class: no behaviour class \"Nope\""},
        {"unknown field", "scene/woodland.json", [](json& j) { j["objects"][1]["behaviours"][0]["fields"]["colour"] = 1; },
         "objects[1].behaviours[0].fields.colour: unknown field \"colour\""},
        {"wrong type", "scene/woodland.json", [](json& j) { j["objects"][1]["behaviours"][0]["fields"]["corner"] = 3; },
         "objects[1].behaviours[0].fields.corner: expected a string, found number"},
        {"missing object", "scene/woodland.json", [](json& j) { j["objects"][0]["behaviours"][0]["fields"]["nearObj"] = "/nowhere"; },
         "objects[0].behaviours[0].fields.nearObj: no object at \"/nowhere\""},
        {"missing template", "scene/woodland.json", [](json& j) { j["objects"][1]["behaviours"][0]["fields"]["leaf"] = "oak"; },
         "fields.leaf: no template \"oak\""},
        {"missing sprite", "templates/corner.json", [](json& j) { j["sprite"]["name"] = "sprite/nothing"; },
         "templates/corner.json: sprite.name: no sprite \"sprite/nothing\""},
        {"missing sound", "scene/woodland.json", [](json& j) { j["objects"][0]["audio"]["clip"] = "audio/silence"; },
         "objects[0].audio.clip: no sound \"audio/silence\""},
        {"unknown handler", "templates/branch.json", [](json& j) { j["bindings"][0]["call"] = "CreateTree.Grow"; },
         "templates/branch.json: bindings[0].call: \"CreateTree\" has no pointer handler \"Grow\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The content is copied again for each case rather than once before the loop, so that one
        // case's fault is not carried into the next and each message has a single cause.
        std::string assets = copyAssets("content");
        std::string file = assets + "/" + c.file;
        json j = json::parse(readFile(file));
        c.breakIt(j);
        writeFile(file, j.dump(1));
        // A dump is asked for only so that its absence can show that the run ended before writing
        // one.
        std::string dump = tempDir("dump") + "/d.json";
        RunResult r = runWoodland(headless({"--assets", assets, "--dump", dump}));
        expectOneLineFailure(r, c.says);
        EXPECT_FALSE(std::filesystem::exists(dump)) << "nothing started";
    }
}

// A behaviour's declared contract broken in a copy of the content: a required field left out, or a
// resource or sound it uses while running gone. Each stops the start with one line, before any
// frame, even where the fault would first have mattered at night or on a tap.
struct ContractCase {
    std::string name;
    // Takes the assets folder rather than a parsed file, since a case may delete a file as well as
    // edit one.
    std::function<void(const std::string& assets)> breakIt;
    std::string says;
};

// Finds a behaviour by object name and class, so the cases need no indices to make their change.
// It returns a reference into the scene, which means an edit through it alters the document that
// is about to be written back.
json& behaviourIn(json& scene, const std::string& object, const std::string& cls) {
    for (json& o : scene["objects"])
        if (o["name"] == object)
            for (json& b : o["behaviours"])
                if (b["class"] == cls) return b;
    // A throw, because a gtest ASSERT needs a function that returns void. A renamed object or
    // class thus ends the test with a clear reason instead of leaving the content unbroken.
    throw std::runtime_error("no " + cls + " on " + object);
}

// Reads, changes and rewrites one file. The edit works on the parsed document by reference, so it
// has nothing to return.
void editJson(const std::string& file, const std::function<void(json&)>& edit) {
    json j = json::parse(readFile(file));
    edit(j);
    writeFile(file, j.dump(1));
}

// Returns the breaking step without running it. The outer lambda copies the three strings because
// it is called long after this function has returned; the inner one may hold references, as
// editJson calls it at once. Erasing a field that is not there does nothing, and the case then
// fails because the start is not refused.
std::function<void(const std::string&)> dropField(std::string object, std::string cls, std::string field) {
    return [=](const std::string& assets) {
        editJson(assets + "/scene/woodland.json", [&](json& j) { behaviourIn(j, object, cls)["fields"].erase(field); });
    };
}

std::function<void(const std::string&)> removeFile(std::string file) {
    // The result of remove is checked because deleting a file that does not exist is no error to
    // the library, only false. The ASSERT leaves just this lambda: the case still runs, with the
    // misspelt path already reported.
    return [=](const std::string& assets) { ASSERT_TRUE(std::filesystem::remove(assets + "/" + file)) << file; };
}

TEST(BadInput, ABrokenContractStopsTheStartBeforeAnyFrame) {
    std::vector<ContractCase> cases{
        {"object field left out", dropField("GameSystem", "HourControl", "lighting"),
         "scene/woodland.json: objects[1].behaviours[1].fields: HourControl needs the field \"lighting\""},
        {"object-with-sprite field left out", dropField("GameSystem", "HourControl", "fog"),
         "scene/woodland.json: objects[1].behaviours[1].fields: HourControl needs the field \"fog\""},
        {"template field left out", dropField("GameSystem", "CreateTree", "corner"),
         "scene/woodland.json: objects[1].behaviours[0].fields: CreateTree needs the field \"corner\""},
        {"colour field left out", dropField("GameSystem", "HourControl", "winterNightSky"),
         "scene/woodland.json: objects[1].behaviours[1].fields: HourControl needs the field \"winterNightSky\""},
        {"object-with-animator field left out", dropField("Main Camera", "SystemControl", "anim"),
         "scene/woodland.json: objects[0].behaviours[2].fields: SystemControl needs the field \"anim\""},
        {"a run-time template gone", removeFile("templates/stardust.json"),
         "templates/star.json: behaviours[0]: StarControl needs the template \"stardust\": no template \"stardust\""},
        {"a run-time sprite gone", removeFile("sprite/popup_jp.svg"),
         "scene/woodland.json: objects[0].behaviours[2]: SystemControl needs a sprite: no sprite \"sprite/popup_jp\""},
        {"a sound played on a tap gone", removeFile("audio/button.wav"),
         "scene/woodland.json: objects[0].behaviours[2]: SystemControl plays the sound \"button\": no sound \"audio/button\""},
        {"a sound of a template's behaviour gone", removeFile("audio/star.wav"),
         "templates/star.json: behaviours[0]: StarControl plays the sound \"star\": no sound \"audio/star\""},
        {"a field left out in a template cloned only at night",
         [](const std::string& assets) {
             // Adds a second behaviour after StarControl, so the message names behaviours[1]. It
             // is given "instruction" but not "digitLine", which leaves one required field to
             // complain about.
             editJson(assets + "/templates/star.json",
                      [](json& j) { j["behaviours"].push_back({{"class", "GateControl"}, {"fields", {{"instruction", "."}}}}); });
         },
         "templates/star.json: behaviours[1].fields: GateControl needs the field \"digitLine\""},
        {"a part a behaviour uses on its own object gone (the fuzzer's star without a collider)",
         [](const std::string& assets) { editJson(assets + "/templates/star.json", [](json& j) { j.erase("collider"); }); },
         "templates/star.json: behaviours[0]: StarControl needs a collider on its own object"},
    };
    // Long enough to get past the first hour step, unlike the two frames of headless(). A fault
    // that surfaced only while running would have the time to do so, and would then leave a
    // different status or message.
    std::vector<std::string> args{"--headless", "--frames", "1300", "--store", tempDir("store") + "/s.json"};
    {
        // The same run on the untouched copy plays through the first hour step.
        std::vector<std::string> a = args;
        // Goes through copyAssets like the broken cases, so that copying itself is ruled out as
        // the cause of their failures. If this run does not end with status 0, the ASSERT stops
        // the test before any case is tried.
        a.insert(a.end(), {"--assets", copyAssets("contract-intact")});
        RunResult r = runWoodland(a);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string assets = copyAssets("contract");
        c.breakIt(assets);
        std::string dump = tempDir("dump") + "/d.json";
        // Each run extends its own copy of the arguments; adding to args itself would pile up one
        // --assets and --dump pair per case.
        std::vector<std::string> a = args;
        a.insert(a.end(), {"--assets", assets, "--dump", dump});
        RunResult r = runWoodland(a);
        expectOneLineFailure(r, c.says);
        EXPECT_FALSE(std::filesystem::exists(dump)) << "nothing started";
    }
}

// An instantiated template carries "(Clone)" in its name, as in "nut(Clone)". With two frames and
// no replay nothing has been tapped, so such a name in the dump, or any line in the sound log, can
// only come from the load.
TEST(BadInput, CheckingTheTemplatesLeavesNoTraceInTheRun) {
    std::string out = tempDir("trial");
    RunResult r = runWoodland(headless({"--dump", out + "/d.json", "--sound-log", out + "/s.txt"}));
    ASSERT_EQ(r.status, 0) << r.err;
    json d = json::parse(readFile(out + "/d.json"));
    for (const json& o : d["objects"]) {
        std::string name = o["name"];
        EXPECT_EQ(name.find("(Clone)"), std::string::npos) << name << " was left by the load";
    }
    EXPECT_EQ(readFile(out + "/s.txt"), "") << "no sound before any play";
}

TEST(BadInput, MalformedJsonNamesLineAndColumn) {
    std::string assets = copyAssets("malformed");
    // Written as raw text, since a parsed document could not be dumped with this fault in it. The
    // comma before the closing brace stands on the third line; the expected words end at the line
    // number, so the column is not compared.
    writeFile(assets + "/scene/woodland.json", "{\n  \"objects\": [\n    {\"name\": \"x\",}\n  ]\n}\n");
    RunResult r = runWoodland(headless({"--assets", assets}));
    expectOneLineFailure(r, "scene/woodland.json: parse error at line 3");
}

}  // namespace
}  // namespace wl::test
