// Content, replays and stores with anything at all in them, and signals: every fault is exit status
// 2 and one short printable line naming the file and the place; a store reads as empty or saturates
// and play goes on; SIGINT and SIGTERM end a run at once, keeping the store as a normal exit does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/run.h"

namespace wl::test {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Two frames are enough to tell whether a start succeeds. The extra arguments go last, which is
// how the replay tests hand over their --replay pair.
std::vector<std::string> headless(const std::string& assets, std::vector<std::string> more = {}) {
    std::vector<std::string> a{"--headless", "--frames", "2", "--store", tempDir("store") + "/s.json", "--assets", assets};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

void expectOneShortLine(const RunResult& r, const std::string& mustSay) {
    // Messages are cut to 2000 characters, because a run that echoed a megabyte of its input would
    // otherwise flood the test log.
    EXPECT_EQ(r.status, 2) << r.err.substr(0, 2000);
    EXPECT_THAT(r.err, HasSubstr(mustSay));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err.substr(0, 2000);
    // This bound catches input echoed whole: a megabyte's name or a 10 MiB replay token has to be
    // cut to an excerpt to stay below it.
    EXPECT_LT(r.err.size(), 600u) << "short: " << r.err.substr(0, 2000);
    // The last character is the newline counted above, so it is left out. The cast matters where
    // char is signed: a byte of 0x80 or more, as in UTF-8 text, would be negative there and count
    // as a control character.
    EXPECT_TRUE(std::all_of(r.err.begin(), r.err.end() - 1, [](char c) { return (unsigned char)c >= 0x20; }))
        << "printable: " << r.err.substr(0, 2000);
}

// Wraps inner in depth pairs of open and close: nested("[", "1", "]", 2) gives [[1]], and a depth
// of 0 gives inner alone.
std::string nested(const std::string& open, const std::string& inner, const std::string& close, int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

// Each case replaces whole content files (path relative to the assets folder) with these texts.
struct FileCase {
    std::string name;
    // Path and full text of each file to replace. An empty list marks the orthoSize case, which
    // changes a single number in the scene instead.
    std::vector<std::pair<std::string, std::string>> files;
    // A part of the expected message, not all of it, so a long excerpt or a parser's own wording
    // can follow.
    std::string says;
};

TEST(HostileContent, EveryFaultIsOneLineNamingFileAndPlace) {
    const std::string corner = "templates/corner.json", branch = "templates/branch.json";
    // Each level opens an object that has a name and a trailing comma, so either another
    // "children" or the innermost "layer" can follow it. The last brace closes the corner itself,
    // which keeps the text well formed: depth is its only fault.
    std::string deepChildren = "{\"name\": \"corner\", " +
                               nested("\"children\": [{\"name\": \"c\", ", "\"layer\": 1", "}]", 2000) + "}";
    std::string deepArrays = "{\"name\": \"corner\", \"comment\": " + nested("[", "1", "]", 10000) + "}";
    // 1 << 20 is 1048576, the size that the case with this text as a key expects to read in the
    // message.
    std::string megabyte(1 << 20, 'x');
    // The whole numbers sit just past a limit: 4294967297 is 2^32 + 1 and would become a plausible
    // 1 if cut to 32 bits, and -2147483649 is one below the smallest int. 3.5e38 is a valid double
    // but above a float's largest, about 3.4e38. The file too big holds 17 << 20 = 17825792
    // letters and 33 bytes of JSON around them, 17825825 in all. In a cycle of templates, the file
    // named is the one whose reference closes the circle.
    std::vector<FileCase> cases{
        {"a number beyond a double", {{corner, R"({"name": "corner", "position": [1e309, 0]})"}},
         "templates/corner.json: position[0]: number overflow parsing '1e309'"},
        {"a huge negative exponent's mirror", {{corner, R"({"name": "corner", "position": [0, -1e796070]})"}},
         "templates/corner.json: position[1]: number overflow"},
        {"many digits, huge exponent", {{corner, R"({"name": "corner", "position": [1111111111111e1111, 0]})"}},
         "templates/corner.json: position[0]: number overflow"},
        {"beyond a float", {{corner, R"({"name": "corner", "position": [3.5e38, 0]})"}},
         "templates/corner.json: position[0]: the number 3.5e+38 is out of range"},
        {"a double's largest", {{corner, R"({"name": "corner", "position": [0, 1e308]})"}},
         "templates/corner.json: position[1]: the number 1e+308 is out of range"},
        {"a scale beyond a float", {{corner, R"({"name": "corner", "scale": 1e39})"}},
         "templates/corner.json: scale: the number 1e+39 is out of range"},
        {"a layer beyond an int", {{corner, R"({"name": "corner", "layer": 4294967297})"}},
         "templates/corner.json: layer: the whole number 4294967297 is out of range"},
        {"maxParticles beyond an int",
         {{"templates/stardust.json", R"({"name": "stardust", "particles": {"maxParticles": 4294967297}})"}},
         "templates/stardust.json: particles.maxParticles: the whole number 4294967297 is out of range"},
        {"maxParticles below an int",
         {{"templates/stardust.json", R"({"name": "stardust", "particles": {"maxParticles": -2147483649}})"}},
         "templates/stardust.json: particles.maxParticles: the whole number -2147483649 is out of range"},
        {"a template placing itself", {{corner, R"({"template": "corner"})"}},
         "templates/corner.json: template: templates place each other without end: corner -> corner"},
        {"two templates placing each other",
         {{corner, R"({"name": "corner", "children": [{"template": "leaf"}]})"},
          {"templates/leaf.json", R"({"name": "leaf", "children": [{"template": "corner"}]})"}},
         "templates/leaf.json: children[0].template: templates place each other without end: corner -> leaf -> corner"},
        {"2,000 nested children", {{corner, deepChildren}}, "templates/corner.json: children[0]"},
        {"10,000 nested arrays", {{corner, deepArrays}}, "templates/corner.json: comment[0][0]"},
        {"one point three times",
         {{branch, R"({"name": "branch", "collider": {"kind": "polygon", "points": [[1, 1], [1, 1], [1, 1]]}})"}},
         "templates/branch.json: collider.points: the points lie on one spot or one line"},
        {"points in a line",
         {{branch, R"({"name": "branch", "collider": {"kind": "polygon", "points": [[0, 0], [1, 1], [2, 2], [3, 3]]}})"}},
         "templates/branch.json: collider.points: the points lie on one spot or one line"},
        {"a NUL byte in the file", {{corner, std::string("{\"name\": \"corner\"}\n\0{\"layer\": 99}", 32)}},
         "templates/corner.json: a NUL byte at line 2, column 1"},
        {"a NUL in a sprite's name", {{corner, R"({"name": "corner", "sprite": {"name": "sprite/corner\u0000.svg"}})"}},
         "templates/corner.json: sprite.name: a NUL character in \"sprite/corner\\x00.svg\""},
        {"a key twice", {{corner, R"({"name": "corner", "layer": 1, "layer": 2})"}},
         "templates/corner.json: layer: the key \"layer\" appears twice"},
        {"a newline inside a key", {{corner, R"({"name": "corner", "bad\nkey": 1})"}},
         "templates/corner.json: unknown key \"bad\\nkey\""},
        {"a megabyte's name", {{corner, "{\"name\": \"corner\", \"sprite\": {\"name\": \"sprite/" + megabyte + "\"}}"}},
         "templates/corner.json: sprite.name: no sprite \"sprite/xxxxxxxx"},
        {"a megabyte's key", {{corner, "{\"name\": \"corner\", \"" + megabyte + "\": 1}"}},
         "(1048576 bytes)"},
        {"a file too big", {{corner, "{\"name\": \"corner\", \"comment\": \"" + std::string(17 << 20, 'y') + "\"}"}},
         "templates/corner.json: is 17825825 bytes; a content file may be at most 16777216"},
        {"an orthoSize beyond a float", {}, "scene/woodland.json: orthoSize: the number 1e+39 is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied again for each case, so that the fault of one case cannot be what stops the next.
        std::string assets = copyAssets("hostile");
        for (auto& [file, text] : c.files) writeFile(assets + "/" + file, text);
        if (c.files.empty()) {
            std::string scene = readFile(assets + "/scene/woodland.json");
            // The search depends on the scene's exact spacing. The text found is 15 characters
            // long, the count replaced below, so 10 becomes 1e39 and the rest of the scene stays
            // valid.
            size_t at = scene.find("\"orthoSize\": 10");
            ASSERT_NE(at, std::string::npos);
            writeFile(assets + "/scene/woodland.json", scene.replace(at, 15, "\"orthoSize\": 1e39"));
        }
        expectOneShortLine(runWoodland(headless(assets)), c.says);
    }
}

// C's own number parsing accepts "nan" and "inf", so a successful parse proves little. 1e30 is
// finite and even fits a float, so only a limit on size can refuse it.
TEST(HostileContent, SvgViewBoxAndPivotMustBeFiniteAndModest) {
    struct Case { std::string from, to, says; };
    for (const Case& c : std::vector<Case>{
             {"viewBox=\"0 0 100 100\"", "viewBox=\"0 0 nan 100\"", "no viewBox=\"0 0 W H\""},
             {"viewBox=\"0 0 100 100\"", "viewBox=\"0 0 100 inf\"", "no viewBox=\"0 0 W H\""},
             {"viewBox=\"0 0 100 100\"", "viewBox=\"0 0 1e30 100\"", "no viewBox=\"0 0 W H\""},
             {"data-pivot=\"0.5 0.5\"", "data-pivot=\"nan 0.5\"", "data-pivot must be two numbers"},
             {"data-pivot=\"0.5 0.5\"", "data-pivot=\"0.5 1e30\"", "data-pivot must be two numbers"},
         }) {
        SCOPED_TRACE(c.to);
        std::string assets = copyAssets("svg");
        std::string file = assets + "/sprite/corner.svg";
        std::string svg = readFile(file);
        size_t at = svg.find(c.from);
        // If the picture no longer holds this text, the case stops here; otherwise it would have
        // nothing to break.
        ASSERT_NE(at, std::string::npos);
        writeFile(file, svg.replace(at, c.from.size(), c.to));
        RunResult r = runWoodland(headless(assets));
        // The place named is the template's sprite.name, which refers to the picture, and not the
        // SVG file. The reason is checked separately below.
        expectOneShortLine(r, "templates/corner.json: sprite.name: ");
        EXPECT_THAT(r.err, HasSubstr(c.says));
    }
}

TEST(HostileReplay, TokensAreEchoedAsShortPrintableExcerpts) {
    struct Case { std::string text, says; };
    // Each text is wrong on its first line, hence the ":1:" in each message. Control characters
    // must come back as visible escapes: the ESC byte in the fourth case is expected as the four
    // characters \x1B, so it cannot act on a terminal.
    for (const Case& c : std::vector<Case>{
             {"1 " + std::string(10 << 20, 'w') + "\n", ":1: unknown event \"wwwwwwww"},
             {std::string(1 << 20, '7') + "x down 0.5 0.5\n", ":1: expected a frame number first, got \"7777"},
             {"1 down 0.5 \x01\x02\x7f\n", ":1: expected \"down X Y\""},
             {"1 wig\x1b[2Jgle 1 2\n", ":1: unknown event \"wig\\x1B[2Jgle\""},
             {"1 \"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"" + std::string(100000, '"') + "\n", ":1: unknown event"},
         }) {
        std::string file = tempDir("replay") + "/r.txt";
        writeFile(file, c.text);
        // The assets are the untouched ones, so the replay is the only thing that can stop the
        // start.
        expectOneShortLine(runWoodland(headless(WOODLAND_TEST_ASSETS, {"--replay", file})), "r.txt" + c.says);
    }
}

TEST(HostileReplay, AByteOrderMarkAtTheStartIsAccepted) {
    std::string file = tempDir("bom") + "/r.txt";
    // The literal is split after the mark because a hex escape takes every hex digit that follows:
    // joined, \xBF1 would be read as one escape that is too large for a char.
    writeFile(file, "\xEF\xBB\xBF" "1 down 0.5 0.5\n2 up 0.5 0.5\n");
    RunResult r = runWoodland(headless(WOODLAND_TEST_ASSETS, {"--replay", file}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// A store the toy has already counted plays in, so that the start writes it at once.
std::string playedStore(const std::string& dir, const std::string& text) {
    // The text is written as given, so damaged content can be stored too and the file compared
    // byte for byte after the run.
    std::string store = dir + "/store.json";
    writeFile(store, text);
    return store;
}

TEST(HostileStore, TheCountSaturatesOrTheFileReadsAsEmptyAndPlayGoesOn) {
    // Beyond an int, or a value the toy would never write, the whole file reads as empty, as any
    // damaged store does: the tutorial shows and the file is left as it is until the next write
    // repairs it.
    struct Case { std::string stored; bool tutorial; std::string after; };
    // 2147483646 is counted up to 2147483647, and 2147483647 stays there instead of wrapping to a
    // negative number. 18446744073709551615 is 2^64 - 1, which would turn into -1 if squeezed into
    // an int. In the cases that show the tutorial, the text afterwards equals the text before: the
    // start must not overwrite a store it could not read.
    for (const Case& c : std::vector<Case>{
             {R"({"REVIEW":1,"TUTORIAL":2147483647})", false, R"({"REVIEW":1,"TUTORIAL":2147483647})"},
             {R"({"REVIEW":1,"TUTORIAL":2147483646})", false, R"({"REVIEW":1,"TUTORIAL":2147483647})"},
             {R"({"REVIEW":1,"TUTORIAL":18446744073709551615})", true, R"({"REVIEW":1,"TUTORIAL":18446744073709551615})"},
             {R"({"REVIEW":1,"TUTORIAL":-2147483649})", true, R"({"REVIEW":1,"TUTORIAL":-2147483649})"},
             {R"({"TUTORIAL":1e309})", true, R"({"TUTORIAL":1e309})"},
             // Values the toy never writes: a negative count, a review answered twice.
             {R"({"REVIEW":1,"TUTORIAL":-1})", true, R"({"REVIEW":1,"TUTORIAL":-1})"},
             {R"({"REVIEW":2,"TUTORIAL":3})", true, R"({"REVIEW":2,"TUTORIAL":3})"},
         }) {
        SCOPED_TRACE(c.stored);
        std::string dir = tempDir("saturate");
        std::string store = playedStore(dir, c.stored);
        RunResult r = runWoodland({"--headless", "--frames", "30", "--store", store, "--dump", dir + "/d.json"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(readFile(store), c.after);
        nlohmann::json dump = nlohmann::json::parse(readFile(dir + "/d.json"));
        // Stays false if the dump has no object of this name, so a missing tutorial counts as not
        // shown.
        bool shown = false;
        for (auto& o : dump["objects"])
            if (o["name"] == "tutorial") shown = o["active"].get<bool>();
        EXPECT_EQ(shown, c.tutorial);
    }
}

TEST(HostileStore, AFailedSaveAtTheStartIsOneLineAndPlayGoesOn) {
    std::string dir = tempDir("unsaveable");
    std::string store = playedStore(dir, R"({"REVIEW":1,"TUTORIAL":3})");
    // A directory cannot be opened as a file for writing even by root, whereas removing write
    // permission from a file would not stop root.
    fs::create_directory(store + ".tmp");  // where the new file would be written: never writable
    std::string dump = dir + "/dump.json";
    RunResult r = runWoodland({"--headless", "--frames", "60", "--store", store, "--dump", dump});
    EXPECT_THAT(r.err, HasSubstr(store + ": cannot be written: "));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_THAT(readFile(dump), HasSubstr("\"frame\": 60")) << "every frame was played";
    // The count is still 3 and not 4: a save that fails must not have touched the previous store.
    EXPECT_EQ(readFile(store), R"({"REVIEW":1,"TUTORIAL":3})") << "the old file is untouched";
}

// Starts the program without waiting for it.
pid_t startWoodland(const std::vector<std::string>& args, const std::string& err) {
    // The parent gets the child's pid, or -1 if the fork failed, which callers check before they
    // signal it: kill with -1 would reach every process it may. The caller must also reap the
    // child, which endsWithin does.
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        std::string bin = WOODLAND_BIN;
        argv.push_back(bin.data());
        // execv wants writable char pointers, so the arguments are copied first. The pointers are
        // taken once the copy is complete and stay valid because it is not changed again.
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The redirected stderr carries over into the new program. A failure here or in execv
        // leaves through _exit, so the child does not run the exit handlers or flush the buffers
        // it inherited from the test process. Status 127 cannot be mistaken for 128 plus a signal.
        if (!std::freopen(err.c_str(), "w", stderr)) _exit(127);
        ::execv(bin.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for the program to end, for at most `limit`; one still running then is killed. False if
// it had to be.
bool endsWithin(pid_t pid, std::chrono::milliseconds limit, int& status) {
    constexpr auto kPoll = std::chrono::milliseconds(10);
    // Adds up the sleeps and does not read a clock, so the real wait can be somewhat longer than
    // the limit: 5 seconds means 500 polls of 10 ms plus their overhead.
    for (auto waited = kPoll * 0; waited < limit; waited += kPoll) {
        // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended; that
        // call also reaps it and fills in status.
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(kPoll);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // By now status describes the SIGKILL sent here, so callers must not take it for the program's
    // own ending.
    return false;
}

TEST(Signals, EndAHeadlessRunAtOnceAndKeepTheStore) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        std::string dir = tempDir("signal");
        std::string store = playedStore(dir, R"({"REVIEW":1,"TUTORIAL":3})");
        std::string replay = dir + "/r.txt", dump = dir + "/dump.json";
        writeFile(replay, "2 key D down\n");  // erases the store, which is written only at the end
        // So many frames that the run cannot reach its end during the test: if it stops, the
        // signal stopped it.
        pid_t pid = startWoodland({"--headless", "--frames", "100000000", "--store", store, "--replay", replay,
                                   "--dump", dump},
                                  dir + "/err.txt");
        ASSERT_GT(pid, 0);
        // The start counts the play and writes the store: from then on the run is under way.
        for (int i = 0; i < 2000 && readFile(store) != R"({"REVIEW":1,"TUTORIAL":4})"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The loop above also ends when its 2000 tries, about 10 seconds, run out, so the store is
        // checked again before the signal is sent.
        ASSERT_EQ(readFile(store), R"({"REVIEW":1,"TUTORIAL":4})");
        // Gives the run time to get past frame 2, where the replay erases the store. A signal
        // before that would leave the count of 4 in the file and fail the check for {} below.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(pid, sig);
        // A run that ignores the signal would take hours; give up on it after a minute.
        int st = 0;
        ASSERT_TRUE(endsWithin(pid, std::chrono::seconds(60), st)) << "still running after the signal";
        ASSERT_TRUE(WIFEXITED(st)) << "ended by the signal itself, not by the program";
        // The shell's convention for a program ended by a signal: 143 for SIGTERM (15) and 130 for
        // SIGINT (2).
        EXPECT_EQ(WEXITSTATUS(st), 128 + sig);
        EXPECT_EQ(readFile(dir + "/err.txt"), "");
        EXPECT_EQ(readFile(store), "{}") << "the erase was kept, as at a normal end";
        // The frame reached depends on the machine's speed, so only the key is looked for.
        EXPECT_THAT(readFile(dump), HasSubstr("\"frame\"")) << "the dump is written, as at a normal end";
    }
}

// However early the signal comes, even while SDL is still starting, the run ends: by the toy's
// own handler once it is installed, or before that (the first instants of the process) by the
// signal itself. A signal that was lost would leave the run playing its hundred million frames.
TEST(Signals, EndARunThatHasOnlyJustStarted) {
    // All the runs can share one folder because each is reaped before the next one starts.
    std::string dir = tempDir("early-signal");
    int lost = 0;
    for (int i = 0; i < 120; ++i) {
        // The signals alternate, so each of them meets delays 500 microseconds apart over the
        // whole range.
        int sig = i % 2 ? SIGINT : SIGTERM;
        auto delay = std::chrono::microseconds(250 * i);  // 0 to 30 ms after the start
        pid_t pid = startWoodland({"--headless", "--frames", "100000000", "--store", dir + "/s.json"}, dir + "/err.txt");
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(delay);
        ::kill(pid, sig);
        int st = 0;
        if (!endsWithin(pid, std::chrono::seconds(5), st)) {
            // Counts the loss and goes on to the next delay, so one run of the test shows every
            // delay that fails. The checks below are skipped because st then holds the SIGKILL.
            ++lost;
            ADD_FAILURE() << "signal " << sig << " " << delay.count() << " us after the start was lost";
            continue;
        }
        if (WIFEXITED(st)) {
            EXPECT_EQ(WEXITSTATUS(st), 128 + sig) << delay.count() << " us";
        } else {
            // Before a handler is installed, the signal's default action ends the process, and the
            // wait status then carries the signal's number and no exit status.
            EXPECT_EQ(WTERMSIG(st), sig) << delay.count() << " us";
        }
    }
    // Each loss has already failed the test above; this adds the total out of 120.
    EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace wl::test
