// A replay file's lines as the runner reads them: where a line ends, what separates its words, and
// which line a fault is reported on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runner.h"

namespace wl {
namespace {

TEST(ReplayText, LinesAndWordsAsAnEditorMayWriteThem) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<uint64_t> frames;
    };
    for (const Case& c : std::vector<Case>{
             {"newlines", "1 down 0.5 0.5\n2 up 0.5 0.5\n", {1, 2}},
             {"carriage returns before them", "1 down 0.5 0.5\r\n2 up 0.5 0.5\r\n", {1, 2}},
             {"no newline after the last line", "1 down 0.5 0.5\n2 up 0.5 0.5", {1, 2}},
             {"tabs and runs of spaces", "\t1\t down  0.5\t0.5 \n  2 up 0.5 0.5\t\n", {1, 2}},
             {"blank lines, comments and white space alone", "\n# a comment\n \t\r\n1 down 0.5 0.5 # press\n\n", {1}},
             {"nothing at all", "", {}},
         }) {
        std::vector<ReplayEvent> events = parseReplay(c.text, "r.txt");
        std::vector<uint64_t> frames;
        for (const ReplayEvent& e : events) frames.push_back(e.frame);
        EXPECT_EQ(frames, c.frames) << c.what;
    }
}

TEST(ReplayText, AFaultNamesItsLineCountingBlankOnes) {
    try {
        parseReplay("1 down 0.5 0.5\r\n\n# later\n3 wiggle\n", "r.txt");
        FAIL() << "an unknown event was read";
    } catch (const UsageError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("r.txt:4: ", 0), 0u) << e.what();
    }
}

}  // namespace
}  // namespace wl
