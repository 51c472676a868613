// Values echoed in error lines: printable, short, cut at character boundaries.
#include <gtest/gtest.h>

#include "platform/excerpt.h"

namespace wl {
namespace {

// Compares raw bytes with the text echoed for them: control bytes and broken UTF-8 become visible
// escapes, and a value cut short ends with its full length in bytes.
TEST(Excerpt, MakesValuesPrintableAndShort) {
    struct Case { std::string in; size_t max; std::string out; };
    for (const Case& c : std::vector<Case>{
             {"corner", 48, "corner"},
             {"two\nlines\tand\r", 48, "two\\nlines\\tand\\r"},
             {std::string("a\0b\x1b\x7f", 5), 48, "a\\x00b\\x1B\\x7F"},
             {"\xff\xfe ok \x80", 48, "\\xFF\\xFE ok \\x80"},           // not UTF-8
             {"h\xC3\xA9risson \xE2\x9C\xBF", 48, "h\xC3\xA9risson \xE2\x9C\xBF"},  // UTF-8 kept whole
             {"abcdefghij", 4, "abcd...(10 bytes)"},
             {"\xE2\x9C\xBF\xE2\x9C\xBF\xE2\x9C\xBF", 4, "\xE2\x9C\xBF\xE2\x9C\xBF...(9 bytes)"},  // never half a character
             {std::string(100000, '\x80'), 8, "\\x80\\x80...(100000 bytes)"},
         }) {
        // The limit applies to the output, and a character begun below it is finished: with a
        // limit of 4, the second three-byte character starts at 3 and is kept. With 8, two
        // four-character escapes fit.
        EXPECT_EQ(excerpt(c.in, c.max), c.out);
    }
}

TEST(Excerpt, QuotedValuesInAMessageAreCutAndTheWholeStaysShort) {
    std::string big(1 << 20, 'x');
    EXPECT_EQ(excerptQuoted("unknown key \"a\nb\""), "unknown key \"a\\nb\"");
    std::string cut = excerptQuoted("no sprite \"" + big + "\" here");
    EXPECT_EQ(cut, "no sprite \"" + std::string(48, 'x') + "...(1048576 bytes)\" here");
    std::string quotes = excerptQuoted("got \"" + std::string(100000, '"') + "\"");
    EXPECT_LE(quotes.size(), 420u);
}

}  // namespace
}  // namespace wl
