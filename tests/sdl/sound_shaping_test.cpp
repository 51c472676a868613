// The sample-level shaping of the sound: stop fades and the mix limiter, on plain buffers and
// through the real mixer, its output captured by SDL's disk audio driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/resources.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sound_shaping.h"

namespace fs = std::filesystem;
using namespace wl;
using wl::sdl::SdlAudio;
using wl::sdl::SoftLimiter;
using wl::sdl::StopRamp;

namespace {

constexpr int kRate = 44100;
constexpr double kTwoPi = 6.283185307179586;

// A mono 16-bit tone: a whole number of cycles, so it also loops without a seam.
void writeTone(const fs::path& p, double seconds, double hz, int amplitude) {
    const int n = int(seconds * kRate);
    std::string d;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) d.push_back(char((v >> (8 * i)) & 0xff)); };
    auto u16 = [&](uint16_t v) { d.push_back(char(v & 0xff)); d.push_back(char(v >> 8)); };
    d += "RIFF";
    u32(uint32_t(36 + n * 2));
    d += "WAVEfmt ";
    u32(16); u16(1); u16(1); u32(kRate); u32(kRate * 2); u16(2); u16(16);
    d += "data";
    u32(uint32_t(n * 2));
    for (int i = 0; i < n; ++i) u16(uint16_t(int16_t(std::lround(amplitude * std::sin(kTwoPi * hz * i / kRate)))));
    std::ofstream(p, std::ios::binary) << d;
}

// Frames whose sample differs from the one before by more than `limit`.
int jumps(const std::vector<int16_t>& stereo, int limit) {
    int n = 0;
    for (size_t i = 2; i < stereo.size(); i += 2)
        if (std::abs(int(stereo[i]) - int(stereo[i - 2])) > limit) ++n;
    return n;
}

int peak(const std::vector<int16_t>& s) {
    int p = 0;
    for (int16_t v : s) p = std::max(p, std::abs(int(v)));
    return p;
}

}  // namespace

// ---------------------------------------------------------------- on plain buffers

struct RampCase { int block; int stopAfterFrames; };
class StopRampBlocks : public ::testing::TestWithParam<RampCase> {};

TEST_P(StopRampBlocks, FallsSmoothlyToSilenceWhateverTheBlockSize) {
    const int fade = 660;
    const int16_t level = 20000;
    StopRamp ramp;
    ramp.reset(fade);
    std::vector<int16_t> out;
    const int total = 4000;
    for (int done = 0; done < total; done += GetParam().block) {
        if (done >= GetParam().stopAfterFrames) ramp.requestStop();
        std::vector<int16_t> block(size_t(GetParam().block) * 2, level);
        ramp.apply(block.data(), GetParam().block, 2);
        out.insert(out.end(), block.begin(), block.end());
    }
    // A steady level makes the gain visible: untouched before the stop, a raised cosine after.
    size_t first = out.size();
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != level) { first = i; break; }
    ASSERT_LT(first, out.size()) << "never faded";
    EXPECT_GE(first / 2, size_t(GetParam().stopAfterFrames));
    const double maxStep = level * 3.1416 / (2.0 * fade) + 1.0;
    EXPECT_EQ(jumps(out, int(std::ceil(maxStep))), 0) << "a step larger than the cosine's steepest";
    for (size_t i = first + size_t(fade) * 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "frame " << i / 2;
    EXPECT_TRUE(ramp.silent());
}

INSTANTIATE_TEST_SUITE_P(Blocks, StopRampBlocks,
                         ::testing::Values(RampCase{512, 1024}, RampCase{64, 1000}, RampCase{1, 7},
                                           RampCase{4096, 0}));

TEST(StopRamp, ResetArmsItAgain) {
    StopRamp ramp;
    ramp.reset(10);
    ramp.requestStop();
    std::vector<int16_t> block(40, 1000);
    ramp.apply(block.data(), 20, 2);
    ASSERT_TRUE(ramp.silent());
    ramp.reset(10);
    EXPECT_FALSE(ramp.silent());
    EXPECT_FALSE(ramp.stopRequested());
    std::vector<int16_t> again(40, 1000);
    ramp.apply(again.data(), 20, 2);
    EXPECT_EQ(again, std::vector<int16_t>(40, 1000)) << "a fresh voice plays unchanged";
}

TEST(SoftLimiter, QuietSoundPassesUnchangedOnlyDelayed) {
    const int look = 64;
    SoftLimiter lim(0.5f, look, 0.1f, kRate, 2);
    std::vector<int16_t> in, out;
    for (int i = 0; i < 3000; ++i) {
        auto v = int16_t(std::lround(12000 * std::sin(kTwoPi * 300 * i / kRate)));
        in.push_back(v), in.push_back(int16_t(-v));
    }
    out = in;
    for (size_t at = 0; at < out.size() / 2; at += 512)
        lim.process(out.data() + at * 2, int(std::min<size_t>(512, out.size() / 2 - at)));
    for (size_t i = 0; i + size_t(look) * 2 < in.size(); ++i) ASSERT_EQ(out[i + size_t(look) * 2], in[i]) << i;
}

TEST(SoftLimiter, LoudBurstIsHeldUnderTheCeilingWithoutSteps) {
    const int look = 73;
    const float ceiling = 0.5f;
    SoftLimiter lim(ceiling, look, 0.1f, kRate, 2);
    // Quiet, then a full-scale burst such as many copies of one sound at once, then quiet; the
    // loudness changes where the 225 Hz wave crosses zero, so the input itself has no step.
    std::vector<int16_t> sig;
    for (int i = 0; i < 20000; ++i) {
        double a = (i >= 196 * 25 && i < 196 * 61) ? 32000 : 6000;
        auto v = int16_t(std::lround(a * std::sin(kTwoPi * 225 * i / kRate)));
        sig.push_back(v), sig.push_back(v);
    }
    std::vector<int16_t> out = sig;
    for (size_t at = 0; at < out.size() / 2; at += 512)
        lim.process(out.data() + at * 2, int(std::min<size_t>(512, out.size() / 2 - at)));
    EXPECT_LE(peak(out), int(ceiling * 32768) + 1);
    // The gain moves by at most 1/look a frame, so no sample steps further than the tone itself
    // (225 Hz at full scale moves under 1030 a sample) plus that.
    EXPECT_EQ(jumps(sig, 1030), 0);
    EXPECT_EQ(jumps(out, 1030 + 32768 / look), 0);
    // Before the burst's look-ahead the quiet tone is untouched.
    for (size_t f = size_t(look); f < 196 * 25 - size_t(look); ++f) ASSERT_EQ(out[f * 2], sig[(f - size_t(look)) * 2]);
}

// ---------------------------------------------------------------- through the mixer

// Opens the mixer on SDL's disk driver, runs `play`, closes it and returns what was written
// to the device: 16-bit stereo at 44.1 kHz.
class CapturedMix : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("wl_mix_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<int16_t> capture(const std::function<void(SdlAudio&)>& play) {
        fs::path out = dir / "out.raw";
        setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "disk", SDL_HINT_OVERRIDE);
        {
            SdlAudio audio;
            EXPECT_TRUE(audio.ok()) << audio.error();
            if (audio.ok()) play(audio);
            SDL_Delay(150);  // the tail reaches the device
            audio.releaseClips();
        }
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        unsetenv("SDL_DISKAUDIOFILE");
        SDL_Quit();
        std::ifstream f(out, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::vector<int16_t> s(bytes.size() / 2);
        std::memcpy(s.data(), bytes.data(), s.size() * 2);
        return s;
    }
    AudioClip& clip(const std::string& name, double seconds, double hz, int amplitude) {
        AudioClip& c = clips.emplace_back();
        c.name = name;
        c.file = (dir / (name + ".wav")).string();
        c.seconds = float(seconds);
        writeTone(c.file, seconds, hz, amplitude);
        return c;
    }
    fs::path dir;
    std::deque<AudioClip> clips;  // stable addresses: the mixer keeps pointers to them
};

TEST_F(CapturedMix, ASoundRestartedManyTimesASecondDoesNotClick) {
    // A growing tree: its sound stopped and started again every 40 ms for about a second.
    AudioClip& hum = clip("hum", 1.0, 220, 8000);
    auto out = capture([&](SdlAudio& audio) {
        int ch = -1;
        for (int i = 0; i < 25; ++i) {
            if (ch >= 0) audio.stop(ch);
            ch = audio.play(hum, 1.0f, true);
            ASSERT_GE(ch, 0) << "restart " << i;
            SDL_Delay(40);
        }
        audio.stop(ch);
    });
    ASSERT_GT(out.size(), size_t(kRate)) << "less than half a second captured";
    EXPECT_GT(peak(out), 4000) << "the hum was heard";
    // The hum at the mixer's volume moves at most ~175 a sample; a fade in one volume step
    // moves thousands. Overlapping fades add a little, so allow twice the hum's own step.
    const int amplitude = 8000 * SdlAudio::mixerVolume(1.0f) / 128;
    const int natural = int(amplitude * kTwoPi * 220 / kRate) + 1;
    std::printf("restarted hum: %d level jumps, peak %d\n", jumps(out, 2 * natural), peak(out));
    EXPECT_EQ(jumps(out, 2 * natural), 0);
}

TEST_F(CapturedMix, ManyCopiesOfOneSoundStayNearAsLoudAsAFew) {
    AudioClip& ping = clip("ping", 1.0, 660, 9000);
    std::vector<int> channels;
    auto out = capture([&](SdlAudio& audio) {
        for (int i = 0; i < 29; ++i) {
            channels.push_back(audio.play(ping, 1.0f, false));
            SDL_Delay(34);
        }
    });
    ASSERT_GT(out.size(), size_t(kRate / 2));
    const int one = 9000 * SdlAudio::mixerVolume(1.0f) / 128;
    std::printf("29 copies: peak %d (%.2f dBFS), one copy %d (%.2f dBFS)\n", peak(out),
                20 * std::log10(peak(out) / 32768.0), one, 20 * std::log10(one / 32768.0));
    EXPECT_GE(peak(out), one) << "the sound was heard";
    EXPECT_LE(peak(out), SdlAudio::kMaxCopies * one + 64) << "more copies than the cap sounded at once";
    EXPECT_LE(peak(out), int(SdlAudio::kMixCeiling * 32768) + 1);
    EXPECT_EQ(std::count(channels.begin(), channels.end(), -1), 0) << "every tap is heard";
}

// ---------------------------------------------------------------- sound files still on their way

TEST_F(CapturedMix, WhileTheFilesArePendingNothingOpensOrPlaysThenAllDoes) {
    AudioClip& hum = clip("hum", 0.5, 220, 8000);
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    SdlAudio::setFilesPending(true);
    {
        SdlAudio audio;
        EXPECT_FALSE(audio.ok()) << "the device waits for the files";
        EXPECT_FALSE(SDL_WasInit(SDL_INIT_AUDIO));
        EXPECT_FALSE(audio.load(hum));
        EXPECT_EQ(hum.data, nullptr) << "nothing decoded from a file not yet whole";
        EXPECT_EQ(audio.play(hum, 1.0f, false), -1);
        SdlAudio::setFilesPending(false);
        EXPECT_TRUE(audio.ok()) << audio.error();
        EXPECT_EQ(audio.error(), "");
        int ch = audio.play(hum, 1.0f, false);
        EXPECT_GE(ch, 0);
        EXPECT_TRUE(audio.playing(ch));
        audio.releaseClips();
    }
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    SDL_Quit();
}
