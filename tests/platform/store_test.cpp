// The persistent store: integers by key, atomic replacement, and damaged files reading as empty.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/store.h"

namespace wl {
namespace {

namespace fs = std::filesystem;

// The process id in the folder name keeps two runs of the tests apart. The file itself is removed,
// so a store opened on the returned path finds nothing there.
std::string freshFile(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("woodland-store-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path f = dir / name;
    fs::remove(f);
    return f.string();
}

// The unnamed stream is closed at the end of the statement, so the text has left its buffer before
// a caller opens a store on the file.
void write(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string read(const std::string& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(Store, KeysNeverWrittenReadAsZero) {
    Store s(freshFile("none.json"));
    EXPECT_EQ(s.get("TUTORIAL"), 0);
    EXPECT_EQ(s.get("REVIEW"), 0);
}

TEST(Store, FlushWritesAJsonObjectOfIntegersThatReloads) {
    std::string f = freshFile("s.json");
    {
        Store s(f);
        s.set("TUTORIAL", 2);
        s.set("REVIEW", 1);
        ASSERT_TRUE(s.flush());
    }
    // The text is compared exactly: keys come out sorted, though TUTORIAL was set first, and there
    // is no white space.
    EXPECT_EQ(read(f), "{\"REVIEW\":1,\"TUTORIAL\":2}");
    Store again(f);
    EXPECT_EQ(again.get("TUTORIAL"), 2);
    EXPECT_EQ(again.get("REVIEW"), 1);
    EXPECT_FALSE(fs::exists(f + ".tmp"));
}

TEST(Store, EraseAllForgetsEveryKeyButWritesOnlyOnFlush) {
    std::string f = freshFile("e.json");
    Store s(f);
    s.set("TUTORIAL", 5);
    s.flush();
    s.eraseAll();
    EXPECT_EQ(s.get("TUTORIAL"), 0);
    // A second store on the same path sees only what is on disk, which tells the file's contents
    // apart from what s holds in memory.
    EXPECT_EQ(Store(f).get("TUTORIAL"), 5) << "not flushed yet";
    s.flush();
    EXPECT_EQ(Store(f).get("TUTORIAL"), 0);
}

TEST(Store, DamagedFilesReadAsEmptyAndTheNextWriteRepairsThem) {
    // One damaged value empties the whole store. The cases are an empty file, one cut short, text
    // that is not JSON, an array, a string, a fraction, a number too big for an int, and raw
    // bytes.
    for (const char* text : {"", "{\"TUTORIAL\": 3", "not json", "[1, 2]", "{\"TUTORIAL\": \"three\"}",
                             "{\"TUTORIAL\": 1.5}", "{\"TUTORIAL\": 99999999999}", "\x01\x02\xff"}) {
        SCOPED_TRACE(text);
        std::string f = freshFile("bad.json");
        write(f, text);
        Store s(f);
        EXPECT_TRUE(s.values().empty());
        s.set("REVIEW", 1);
        ASSERT_TRUE(s.flush());
        EXPECT_EQ(Store(f).get("REVIEW"), 1);
    }
}

TEST(Store, AnUnwritableFolderReportsFailure) {
    // The kernel lets nobody create folders under /proc, so this fails for root too, where a
    // folder made read-only would not.
    Store s("/proc/no-such-folder/store.json");
    s.set("A", 1);
    EXPECT_FALSE(s.flush());
}

TEST(Store, CountsStopAtTheEndsOfAnIntInsteadOfWrapping) {
    struct Case { int stored, delta, expected; };
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int before
    // the minus is applied. The last case shows that ordinary sums are left alone.
    for (const Case& c : std::vector<Case>{{2147483647, 1, 2147483647}, {2147483646, 1, 2147483647},
                                           {2147483647, 2147483647, 2147483647}, {-2147483647 - 1, -1, -2147483647 - 1},
                                           {5, 1, 6}}) {
        SCOPED_TRACE(c.stored);
        std::string f = freshFile("sat.json");
        write(f, "{\"TUTORIAL\":" + std::to_string(c.stored) + "}");
        Store s(f);
        EXPECT_EQ(s.add("TUTORIAL", c.delta), c.expected);
        ASSERT_TRUE(s.flush());
        EXPECT_EQ(read(f), "{\"TUTORIAL\":" + std::to_string(c.expected) + "}");
    }
}

// 2147483648 and -2147483649 are one step outside an int, and 1e309 and 2e400 are beyond a double.
// In the last text the second A spoils the result although the first is good.
TEST(Store, ValuesBeyondAnIntReadAsEmpty) {
    for (const char* text : {"{\"TUTORIAL\": 18446744073709551615}", "{\"TUTORIAL\": 2147483648}",
                             "{\"TUTORIAL\": -2147483649}", "{\"TUTORIAL\": 1e309}", "{\"A\": 1, \"A\": 2e400}"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(Store::parse(text).empty());
    }
}

// A value the program never writes under a key it names (a negative count, a flag of 2) means
// the file is not what the program wrote: it reads as a damaged one does, whole.
TEST(Store, AValueOutsideItsKeysRangeReadsAsEmpty) {
    const Store::Ranges ranges = {{"TUTORIAL", {0, 2147483647}}, {"REVIEW", {0, 1}}};
    struct Case { const char* text; bool readable; };
    for (Case c : {Case{"{\"TUTORIAL\": -1, \"REVIEW\": 1}", false}, Case{"{\"TUTORIAL\": 3, \"REVIEW\": 2}", false},
                   Case{"{\"TUTORIAL\": 3, \"REVIEW\": -1}", false}, Case{"{\"TUTORIAL\": 0, \"REVIEW\": 0}", true},
                   Case{"{\"TUTORIAL\": 2147483647, \"REVIEW\": 1}", true},
                   Case{"{\"TUTORIAL\": 3, \"SOMETHING\": -7}", true}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Store::parse(c.text, ranges).empty(), !c.readable);
        EXPECT_FALSE(Store::parse(c.text).empty()) << "any int, where no range is named";
    }
    // As with a damaged file, the next write replaces it with this toy's values alone.
    std::string f = freshFile("range.json");
    write(f, "{\"REVIEW\":1,\"TUTORIAL\":-1}");
    Store s(f, ranges);
    EXPECT_EQ(s.get("TUTORIAL"), 0);
    EXPECT_EQ(s.get("REVIEW"), 0);
    s.add("TUTORIAL", 1);
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(read(f), "{\"TUTORIAL\":1}");
}

// Two toys opened on one store before either writes: each one's count is added to the file's.
TEST(Store, AFlushAddsToWhatAnotherToyWroteMeanwhile) {
    std::string f = freshFile("two.json");
    write(f, "{\"REVIEW\":0,\"TUTORIAL\":5}");
    // Both stores read 5. The flush of b writes 6; the flush of a must then add its own 1 to that
    // 6 and give 7, not write the 6 it counted in memory.
    Store a(f), b(f);
    b.add("TUTORIAL", 1);
    b.set("REVIEW", 1);
    ASSERT_TRUE(b.flush());
    a.add("TUTORIAL", 1);
    ASSERT_TRUE(a.flush());
    EXPECT_EQ(read(f), "{\"REVIEW\":1,\"TUTORIAL\":7}");
    EXPECT_EQ(a.get("REVIEW"), 1) << "the flush brought in the other toy's values";
}

// Many toys counting on one store at once, each re-opening it for every play as a start does.
TEST(Store, ToysCountingAtOnceNeverLoseACount) {
    std::string f = freshFile("race.json");
    constexpr int kToys = 6, kPlays = 50;
    std::vector<pid_t> toys;
    for (int t = 0; t < kToys; ++t) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit, so it never returns into the test runner or repeats its
        // exit work. A failed flush reaches the parent as exit status 1.
        if (pid == 0) {
            for (int i = 0; i < kPlays; ++i) {
                Store s(f);
                s.add("TUTORIAL", 1);
                if (!s.flush()) _exit(1);
            }
            _exit(0);
        }
        toys.push_back(pid);
    }
    for (pid_t pid : toys) {
        int st = 0;
        ::waitpid(pid, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    // Read only after all the children are reaped: 6 toys with 50 plays each make 300, and one
    // lost update would leave fewer.
    EXPECT_EQ(Store(f).get("TUTORIAL"), kToys * kPlays);
}

TEST(Store, AFailedFlushIsToldOnceWithItsReasonAndKeepsTheChange) {
    std::string f = freshFile("fails.json");
    // A folder cannot be opened as a file whatever the user's rights, so the flush fails until the
    // folder is removed below.
    fs::create_directories(f + ".tmp");  // where the new file would go: never writable
    Store s(f);
    std::vector<std::string> told;
    s.onFailure = [&](const std::string& line) { told.push_back(line); };
    s.add("TUTORIAL", 1);
    EXPECT_FALSE(s.flush());
    EXPECT_FALSE(s.flush());
    ASSERT_EQ(told.size(), 1u) << "the same failure again is not told again";
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(told[0].rfind(f + ": cannot be written: ", 0), 0u) << told[0];
    EXPECT_EQ(told[0].find('\n'), std::string::npos);
    EXPECT_TRUE(s.dirty());
    fs::remove(f + ".tmp");
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(Store(f).get("TUTORIAL"), 1) << "the count waited for a flush that worked";
}

// A toy killed between writing its new file and renaming it leaves FILE.tmp behind; the next
// start tidies it away and reads the store as the last whole write left it.
TEST(Store, ALeftOverTemporaryFileGoesAtTheNextStart) {
    std::string f = freshFile("left.json");
    write(f, "{\"TUTORIAL\":4}");
    write(f + ".tmp", "{\"TUTORIAL\":5");
    Store s(f);
    EXPECT_FALSE(fs::exists(f + ".tmp"));
    EXPECT_EQ(s.get("TUTORIAL"), 4);
    EXPECT_EQ(read(f), "{\"TUTORIAL\":4}") << "the store itself is untouched";
}

// A child rewrites the store as fast as it can, every key always holding the same counter, and
// is killed at random moments. Whatever survives must be a whole write: old or new, never a mix.
TEST(Store, SurvivesBeingKilledMidWrite) {
    std::string f = freshFile("crash.json");
    std::mt19937 rng(12345);
    int last = 0;
    for (int round = 0; round < 60; ++round) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Store s(f);
            // The child goes on from the number in the file, so the counter rises across rounds
            // and the parent can check that it never drops.
            int n = s.get("A");
            for (;;) {
                ++n;
                s.set("A", n);
                s.set("B", n);
                s.set("C", n);
                s.flush();
            }
        }
        ::usleep(std::uniform_int_distribution<int>(200, 6000)(rng));
        ::kill(pid, SIGKILL);
        // The child must be reaped before the file is opened, or it could still be writing while
        // the parent reads.
        int st = 0;
        ::waitpid(pid, &st, 0);
        Store after(f);
        int a = after.get("A");
        EXPECT_EQ(after.get("B"), a) << "round " << round;
        EXPECT_EQ(after.get("C"), a) << "round " << round;
        EXPECT_GE(a, last) << "never goes back to an older write";
        last = a;
    }
    EXPECT_GT(last, 0) << "the child got some writes done";
}

}  // namespace
}  // namespace wl
