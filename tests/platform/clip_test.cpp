// A clip's length comes from its WAV header alone, so a file the mixer has not got yet (the
// browser's header-only stand-ins) and a damaged one are told apart by their headers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/resources.h"

namespace wl::test {
namespace {

namespace fs = std::filesystem;

std::string u32(uint32_t v) { return {char(v & 255), char(v >> 8 & 255), char(v >> 16 & 255), char(v >> 24 & 255)}; }
std::string u16(uint16_t v) { return {char(v & 255), char(v >> 8)}; }

// A 16-bit mono fmt chunk at the given byte rate.
std::string fmtChunk(uint32_t byteRate) {
    return "fmt " + u32(16) + u16(1) + u16(1) + u32(byteRate / 2) + u32(byteRate) + u16(2) + u16(16);
}

std::string riff(const std::string& chunks) { return "RIFF" + u32(uint32_t(4 + chunks.size())) + "WAVE" + chunks; }

struct ClipCase {
    const char* name;
    std::string bytes;
    float seconds;  // 0: refused as not a PCM WAV
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class ClipHeader : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipHeader, LengthFromTheHeaderOrRefused) {
    const ClipCase& c = GetParam();
    fs::path dir = fs::temp_directory_path() / ("woodland_clip_" + std::to_string(::getpid()));
    fs::create_directories(dir / "audio");
    std::ofstream(dir / "audio" / "x.wav", std::ios::binary) << c.bytes;
    Resources r(dir.string());
    const AudioClip* clip = r.clip("audio/x");
    if (c.seconds > 0) {
        ASSERT_NE(clip, nullptr) << r.error();
        EXPECT_FLOAT_EQ(clip->seconds, c.seconds);
    } else {
        EXPECT_EQ(clip, nullptr);
        EXPECT_NE(r.error().find("not a PCM WAV file"), std::string::npos) << r.error();
    }
    fs::remove_all(dir);
}

const std::string kSamples(8000, '\x01');

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipHeader,
    ::testing::Values(
        ClipCase{"whole", riff(fmtChunk(16000) + "data" + u32(8000) + kSamples), 0.5f},
        // Only the header, as the browser build ships a clip until its samples arrive.
        ClipCase{"header only", riff(fmtChunk(16000) + "data" + u32(32000)), 2.0f},
        // A chunk of odd size before the data is skipped with its pad byte.
        ClipCase{"a list chunk first", riff(fmtChunk(16000) + "LIST" + u32(3) + "abc" + std::string(1, '\0') + "data" +
                                            u32(4000) + kSamples.substr(0, 4000)),
                 0.25f},
        ClipCase{"no fmt chunk", riff("junk" + u32(24) + std::string(24, '\0') + "data" + u32(8000) + kSamples), 0},
        ClipCase{"no data chunk", riff(fmtChunk(16000) + "junk" + u32(16) + std::string(16, '\0')), 0},
        ClipCase{"not a RIFF file", "RIFX" + riff(fmtChunk(16000) + "data" + u32(8000) + kSamples).substr(4), 0},
        ClipCase{"shorter than any header", riff(fmtChunk(16000)).substr(0, 30), 0},
        // A chunk size running past the end of the file ends the search.
        ClipCase{"a chunk past the end", riff(fmtChunk(16000) + "junk" + u32(0x7fffffff) + std::string(20, '\0')), 0}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(ClipHeader, AMissingFileIsNamed) {
    Resources r(fs::temp_directory_path().string());
    EXPECT_EQ(r.clip("audio/none_such_clip"), nullptr);
    EXPECT_NE(r.error().find("cannot be read"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace wl::test
