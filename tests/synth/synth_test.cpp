/*
 * Checks the synth library and its command-line program from recipe JSON through rendered float
 * samples to WAV bytes. Small measuring helpers (peak, RMS, tone frequency, spectrum) turn a
 * rendered sound into numbers that the tests hold against limits. Tests of the shipped sounds
 * share one lazily loaded recipe map and one cache of renders, while the other tests mostly build
 * small recipes inline and render them afresh. Tests that touch files work in a scratch folder of
 * their own, calling the program's run function in process or starting the real executable.
 */
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#if defined(__unix__)
#include <sys/wait.h>
#endif

#include "synth_lib.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Converts the limit from decibels to linear amplitude, so that it compares directly with peak().
const double kCeiling = std::pow(10.0, synth::kCeilingDb / 20.0);

// Largest absolute sample in the half-open window [from, to). The end is clamped to the sound's
// length, so the default means "to the end"; an empty window gives 0.
double peak(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    double p = 0;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i) p = std::max(p, std::fabs(double(x[i])));
    return p;
}

// The end is clamped before the division, so the mean covers only samples that exist. The window
// must hold at least one sample, because its length is the divisor.
double rms(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, x.size());
    double s = 0;
    for (std::size_t i = from; i < to; ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(to - from));
}

// For amplitudes, hence the factor 20: half the amplitude is about -6 dB. Zero gives minus
// infinity.
double db(double v) { return 20.0 * std::log10(v); }

// Milliseconds to a sample count, rounded down: at 44100 samples a second, 1 ms is 44.
std::size_t ms(double m) { return static_cast<std::size_t>(m * synth::kSampleRate / 1000.0); }

// Zero crossings per second over a window: twice the frequency of a clean tone.
double tone_hz(const std::vector<float>& x, std::size_t from, std::size_t to) {
    // Zero counts as positive, so a sample lying exactly on zero can't make one crossing count
    // twice.
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if ((x[i - 1] < 0) != (x[i] < 0)) ++crossings;
    // A cycle crosses zero twice. Short windows are coarse: over 50 ms one crossing more or less
    // moves the result by 10 Hz, so callers need matching tolerances.
    return crossings / 2.0 / (double(to - from) / synth::kSampleRate);
}

// A file that can't be opened gives an empty vector, not an error, so callers check the size or
// compare the contents.
std::vector<std::uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads little-endian without a bounds check; callers assert the size first. The top byte is
// widened to unsigned before its shift, since shifting it as an int could reach the sign bit.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::string tag(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::string(b.begin() + long(at), b.begin() + long(at) + 4);
}

// Loaded on first use and kept for the whole process. The map iterates in name order, which the
// comparison of sound names relies on.
const std::map<std::string, synth::Recipe>& shipped() {
    static const std::map<std::string, synth::Recipe> all = [] {
        std::map<std::string, synth::Recipe> m;
        for (auto& r : synth::load_recipes(SYNTH_RECIPES)) m.emplace(r.name, r);
        return m;
    }();
    return all;
}

// Renders each shipped sound at most once per process. Adding to a std::map doesn't move its other
// entries, so references returned earlier stay valid and one expression can use two sounds. An
// unknown name throws from at().
const std::vector<float>& rendered(const std::string& name) {
    static std::map<std::string, std::vector<float>> cache;
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.emplace(name, synth::render(shipped().at(name))).first;
    return it->second;
}

// The power spectrum of the whole sound (zero-padded to a power of two), and the share of its
// energy between two frequencies.
struct Spectrum {
    // Squared magnitudes for bins 0 to n/2; bin k stands for k * hzPerBin.
    std::vector<double> power;
    double hzPerBin = 0;
    // Starts at bin 1, so a constant offset counts neither in the band nor in the total. The band
    // excludes its upper edge, so neighbouring bands never share a bin. Silence gives 0 instead of
    // dividing by zero.
    double share(double fromHz, double toHz) const {
        double in = 0, all = 0;
        for (std::size_t k = 1; k < power.size(); ++k) {
            all += power[k];
            const double f = double(k) * hzPerBin;
            if (f >= fromHz && f < toHz) in += power[k];
        }
        return all > 0 ? in / all : 0;
    }
};

// An in-place radix-2 FFT, which needs a power-of-two length. One second, 44100 samples, is padded
// to 65536, giving bins about 0.67 Hz apart.
Spectrum spectrum(const std::vector<float>& x) {
    std::size_t n = 1;
    while (n < x.size()) n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < x.size(); ++i) a[i] = x[i];
    // j counts upwards with its bits reversed: for n = 8 it runs 4, 2, 6, 1, 5, 3, 7 as i goes
    // from 1 to 7. Swapping only when i < j exchanges each pair once (1 with 4, 3 with 6); without
    // that test the second swap would undo the first.
    for (std::size_t i = 1, j = 0; i < n; ++i) {  // bit-reversal order, then butterflies
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Each pass joins pairs of finished transforms of length len/2 into one of length len, so the
    // passes must go from short to long.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * 3.14159265358979323846 / double(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> t = 1;
            for (std::size_t k = 0; k < len / 2; ++k, t *= w) {
                // Both inputs are read before either is written, because the results go back into
                // the same two slots.
                const auto u = a[i + k], v = a[i + k + len / 2] * t;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    Spectrum s;
    s.hzPerBin = double(synth::kSampleRate) / double(n);
    // The input is real, so the bins above n/2 mirror those below and would add nothing.
    for (std::size_t k = 0; k <= n / 2; ++k) s.power.push_back(std::norm(a[k]));
    return s;
}

// How far apart two sounds' spectral balances are: the RMS difference, in dB, of their shares of
// energy in the nine octaves from 62.5 Hz to 16 kHz (each share floored at -40 dB).
double octave_distance(const std::vector<float>& a, const std::vector<float>& b) {
    const Spectrum sa = spectrum(a), sb = spectrum(b);
    double sum = 0;
    // Band 0 is 62.5 to 125 Hz. Band 8 starts at 16 kHz and ends where the spectrum does, at half
    // the sample rate.
    for (int k = 0; k < 9; ++k) {
        const double lo = 62.5 * std::pow(2.0, k), hi = 2 * lo;
        // The tiny addend keeps log10 away from zero. The floor makes all shares below 0.0001
        // equal, so differences between nearly empty bands don't count.
        const double da = std::max(-40.0, 10 * std::log10(sa.share(lo, hi) + 1e-12));
        const double dbb = std::max(-40.0, 10 * std::log10(sb.share(lo, hi) + 1e-12));
        sum += (da - dbb) * (da - dbb);
    }
    // If eight bands agree and one differs by 30 dB, the result is sqrt(900 / 9) = 10 dB.
    return std::sqrt(sum / 9);
}

// Wraps a single recipe in the layout of a whole recipe file, so inline recipes go through the
// same parser as shipped ones.
synth::Recipe one(const json& recipe, const std::string& name = "test") {
    auto rs = synth::parse_recipes(json{{"sounds", {{name, recipe}}}}, "test.json");
    return rs.at(0);
}

// A scratch directory per test, removed afterwards.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process's own, so that two runs of the suite at once (two checkouts) never share one.
        dir_ = fs::temp_directory_path() / ("synth_test_" + std::to_string(::getpid()) + "_" +
                                            std::string(info->test_suite_name()) + "_" + info->name());
        // Clears anything left by an earlier process that had the same id and didn't reach
        // TearDown. Names of parameterised tests contain slashes, so the path can be several
        // levels deep and needs create_directories.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The temporary stream closes at the end of its statement, so the file is complete on disk
    // before its path is returned.
    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name) << text;
        return dir_ / name;
    }
    // Calls the program's entry function in this process and returns its exit code. err_ is
    // replaced on each call, so it holds only the latest run's messages; normal output is dropped.
    int run(const fs::path& recipes, const fs::path& out) {
        std::ostringstream o, e;
        const int rc = synth::run({"synth", recipes.string(), out.string()}, o, e);
        err_ = e.str();
        return rc;
    }
    fs::path dir_;
    std::string err_;
};

// ---------------------------------------------------------------------------------------------
// The shipped sound set.

struct Expect {
    const char* name;
    // Shortest and longest allowed length in seconds, both inclusive.
    double min_s, max_s;
    bool loop;
    // GoogleTest finds this by argument lookup and prints the sound's name in place of the
    // struct's raw bytes.
    friend void PrintTo(const Expect& e, std::ostream* os) { *os << e.name; }
};

// Must match the recipe file name for name: a sound added to or removed from one has to change in
// the other. The rows also feed the parameterised suites below, where the loop flag decides which
// of the two narrower suites a sound joins.
const Expect kSounds[] = {
    {"ax", 0.1, 1.2, false},        {"button", 0.1, 1.2, false},     {"cave", 0.1, 1.3, false},
    {"cloud", 0.1, 1.2, false},     {"flower", 0.1, 1.2, false},     {"fly", 0.1, 1.2, false},
    {"icebreak", 0.1, 1.2, false},  {"icecrack", 0.1, 1.2, false},   {"koala", 0.1, 1.2, false},
    {"leaf", 0.1, 1.2, false},      {"mushroom", 0.1, 1.2, false},   {"nuts", 0.1, 1.2, false},
    {"roll", 0.1, 1.2, false},      {"sloth", 0.1, 1.3, false},      {"snowball", 0.1, 1.2, false},
    {"snowballbreak", 0.1, 1.2, false}, {"spit", 0.1, 1.2, false},   {"star", 0.8, 1.3, false},
    {"suck", 0.1, 1.2, false},      {"treecut", 0.8, 1.3, false},    {"treenew", 0.15, 0.3, false},
    {"waterdrop", 0.1, 1.2, false}, {"rain", 2.5, 3.5, true},        {"waterfall", 2.5, 3.5, true},
    {"splash", 0.8, 1.3, true},     {"sun", 0.1, 1.2, false},        {"moon", 0.1, 1.2, false},
    {"bush", 0.1, 1.2, false},      {"rock", 0.1, 1.2, false},       {"hills", 0.1, 1.2, false},
    {"fish", 0.1, 1.2, false},
};

std::vector<Expect> only(bool loops) {
    std::vector<Expect> v;
    for (const auto& e : kSounds)
        if (e.loop == loops) v.push_back(e);
    return v;
}

// GoogleTest accepts only letters, digits and underscores here, so a table name with a hyphen
// would not do.
std::string param_name(const ::testing::TestParamInfo<Expect>& info) { return info.param.name; }

TEST(ShippedRecipes, HoldExactlyTheSoundsTheGameLoads) {
    std::vector<std::string> want, have;
    for (const auto& e : kSounds) want.push_back(e.name);
    for (const auto& [name, r] : shipped()) have.push_back(name);
    // Only the table needs sorting; the other list comes from a map and is already in order.
    // Comparing whole lists catches missing and surplus sounds alike.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(have, want);
}

TEST(ShippedRecipes, NoTwoSoundsAreAlike) {
    // Catches a recipe copied under a second name and never changed.
    std::vector<std::string> names;
    for (const auto& [name, r] : shipped()) names.push_back(name);
    // 31 sounds make 465 pairs, which is affordable because rendered() keeps each result.
    for (std::size_t a = 0; a < names.size(); ++a)
        for (std::size_t b = a + 1; b < names.size(); ++b)
            EXPECT_NE(rendered(names[a]), rendered(names[b])) << names[a] << " and " << names[b];
}

class ShippedSound : public ::testing::TestWithParam<Expect> {};

TEST_P(ShippedSound, HasItsLengthAndKind) {
    const Expect e = GetParam();
    const auto& r = shipped().at(e.name);
    EXPECT_EQ(r.loop, e.loop);
    // Sample count over rate, so this is the length really rendered, not the one the recipe asks
    // for.
    const double seconds = double(rendered(e.name).size()) / synth::kSampleRate;
    EXPECT_GE(seconds, e.min_s);
    EXPECT_LE(seconds, e.max_s);
}

TEST_P(ShippedSound, IsSoftAndLevelWithTheOthers) {
    const auto& x = rendered(GetParam().name);
    // The small allowance absorbs float rounding at the limit.
    EXPECT_LE(peak(x), kCeiling + 1e-6);
    // Measured over the whole sound, quiet tails included. The bounds equal RMS amplitudes of
    // about 0.045 and 0.112.
    const double level = db(rms(x));
    EXPECT_GE(level, -27.0);
    EXPECT_LE(level, -19.0);
}

// GoogleTest expands the suite when the tests are run, so a TEST_P written further down for
// ShippedSound is included too.
INSTANTIATE_TEST_SUITE_P(All, ShippedSound, ::testing::ValuesIn(kSounds), param_name);

class ShippedOneShot : public ::testing::TestWithParam<Expect> {};

TEST_P(ShippedOneShot, StartsAndEndsWithoutAClick) {
    const auto& x = rendered(GetParam().name);
    const auto pcm = synth::to_pcm16(x);
    // One 16-bit step is all that is allowed. Playback begins from and returns to silence, so a
    // larger first or last value would be a jump.
    EXPECT_LE(std::abs(pcm.front()), 1);
    EXPECT_LE(std::abs(pcm.back()), 1);
    // The first and last millisecond stay well under the sound's peak.
    EXPECT_LT(peak(x, 0, ms(1)), 0.15 * peak(x));
    // The start index is an unsigned subtraction, so the sound must be longer than 1 ms; the
    // table's shortest minimum is 0.1 s.
    EXPECT_LT(peak(x, x.size() - ms(1)), 0.15 * peak(x));
}

INSTANTIATE_TEST_SUITE_P(All, ShippedOneShot, ::testing::ValuesIn(only(false)), param_name);

class ShippedLoop : public ::testing::TestWithParam<Expect> {};

TEST_P(ShippedLoop, JoinsWithoutAJump) {
    const auto& x = rendered(GetParam().name);
    std::vector<double> steps;
    for (std::size_t i = 1; i < x.size(); ++i) steps.push_back(std::fabs(double(x[i]) - x[i - 1]));
    std::sort(steps.begin(), steps.end());
    // The join is judged by the sound's own movement: it may be no larger than the step that 99%
    // of neighbouring samples stay within. A rough noise is thus allowed more than a smooth tone,
    // and a few extreme steps don't loosen the limit as the maximum would.
    const double p99 = steps[steps.size() * 99 / 100];
    EXPECT_LE(std::fabs(double(x.front()) - x.back()), p99);
    // No change of level across the join either.
    const double head = rms(x, 0, ms(100)), tail = rms(x, x.size() - ms(100));
    // 3 dB is a factor of about 1.41 in amplitude between the first and the last 100 ms.
    EXPECT_LT(std::fabs(db(head) - db(tail)), 3.0);
}

INSTANTIATE_TEST_SUITE_P(All, ShippedLoop, ::testing::ValuesIn(only(true)), param_name);

TEST_P(ShippedSound, IsNeitherHissyNorPiercing) {
    // Small speakers close to small ears: little energy up where hiss lives, and not most of it
    // in the band the ear is keenest on.
    const Spectrum s = spectrum(rendered(GetParam().name));
    // 1e9 lies beyond the last bin, so the band is open at the top. Shares are fractions of the
    // energy, so loudness doesn't affect them.
    EXPECT_LE(s.share(4000, 1e9), 0.10) << "above 4 kHz";
    EXPECT_LE(s.share(2000, 5000), 0.50) << "in 2-5 kHz";
}

// Both names must be keys of shipped(), or the lookup throws.
struct Pair {
    const char* a;
    const char* b;
};

TEST(ShippedRecipes, SoundsForDifferentThingsHaveDifferentSpectra) {
    // Pairs a child hears in the same places, which once sounded alike.
    for (const Pair p : {Pair{"cave", "sloth"}, Pair{"button", "treenew"}, Pair{"leaf", "snowball"},
                         Pair{"icecrack", "snowball"}, Pair{"rain", "waterfall"}}) {
        EXPECT_GE(octave_distance(rendered(p.a), rendered(p.b)), 10.0) << p.a << " and " << p.b;
    }
}

TEST(ShippedRecipes, TreeGrowthRisesSoftlyForRapidRestarts) {
    // Restarted many times a second: a hard onset would turn into a buzz of clicks.
    const auto& x = rendered("treenew");
    EXPECT_LT(peak(x, 0, ms(4)), 0.2 * peak(x));
    // The first 10 ms must be quieter than the 30 ms after them, so the sound has to keep building
    // after its soft start.
    EXPECT_LT(rms(x, 0, ms(10)), rms(x, ms(10), ms(40)));
}

// ---------------------------------------------------------------------------------------------
// Determinism.

TEST(Determinism, RenderingTwiceGivesTheSameSamples) {
    // Uses synth::render directly, because rendered() would return the same stored vector twice
    // and prove nothing.
    synth::Recipe r = shipped().at("rain");
    const auto first = synth::render(r);
    synth::render(shipped().at("icebreak"));  // other work in between must not leak state
    EXPECT_EQ(first, synth::render(r));
}

TEST(Determinism, SeedChangesTheRandomPartsOnly) {
    json noisy = {{"length", 0.3},
                  {"layers", {{{"wave", "noise"}, {"filter", {{"type", "lowpass"}, {"freq", 2000}}}}}}};
    // The copy differs in its seed alone, so any change in the samples comes from that.
    json reseeded = noisy;
    reseeded["seed"] = 7;
    EXPECT_EQ(synth::render(one(noisy)), synth::render(one(noisy)));
    EXPECT_NE(synth::render(one(noisy)), synth::render(one(reseeded)));
}

// Adds nothing to the fixture; it gives these tests their suite name.
class CommandLine : public TempDir {};

TEST_F(CommandLine, SeparateRunsWriteIdenticalFiles) {
#if defined(__unix__)
    const auto a = dir_ / "a", b = dir_ / "b";
    for (const auto& d : {a, b}) {
        // Starts a new process for each run, so nothing held in memory can carry over from the
        // first to the second. The quotes keep paths with spaces whole.
        const std::string cmd = std::string("\"") + SYNTH_EXE + "\" \"" + SYNTH_RECIPES + "\" \"" + d.string() + "\" >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    int files = 0;
    for (const auto& entry : fs::directory_iterator(a)) {
        ++files;
        EXPECT_EQ(read_bytes(entry.path()), read_bytes(b / entry.path().filename())) << entry.path();
    }
    // Ensures the loop compared one file per recipe, not an empty folder. A file missing from the
    // second folder reads as empty and fails the comparison above.
    EXPECT_EQ(files, int(shipped().size()));
#else
    GTEST_SKIP() << "needs a POSIX shell";
#endif
}

TEST_F(CommandLine, BadRecipeExitsWithTwoAndOneLine) {
#if defined(__unix__)
    const auto recipes = write("bad.json", R"({"sounds": {"owl": {"length": 0.2}}})");
    const auto errfile = dir_ / "err.txt";
    const std::string cmd = std::string("\"") + SYNTH_EXE + "\" \"" + recipes.string() + "\" \"" +
                            (dir_ / "out").string() + "\" 2>\"" + errfile.string() + "\"";
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code. WEXITSTATUS means something only once
    // WIFEXITED has confirmed a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream in(errfile);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, recipes.string() + ": recipe \"owl\": layers: is required\n");
#else
    GTEST_SKIP() << "needs a POSIX shell";
#endif
}

// ---------------------------------------------------------------------------------------------
// WAV files.

TEST(Wav, HeaderDescribesMono16BitPcm) {
    const auto b = synth::encode_wav({0, 1, -1, 32767, -32767});
    // A 44-byte header and five samples of two bytes. This must hold before the fixed offsets
    // below are read.
    ASSERT_EQ(b.size(), 44u + 10u);
    EXPECT_EQ(tag(b, 0), "RIFF");
    // The RIFF size leaves out the tag and the size field themselves: 54 - 8 = 46.
    EXPECT_EQ(u32(b, 4), b.size() - 8);
    EXPECT_EQ(tag(b, 8), "WAVE");
    EXPECT_EQ(tag(b, 12), "fmt ");
    EXPECT_EQ(u32(b, 16), 16u);
    EXPECT_EQ(u16(b, 20), 1);       // PCM
    EXPECT_EQ(u16(b, 22), 1);       // mono
    EXPECT_EQ(u32(b, 24), 44100u);
    EXPECT_EQ(u32(b, 28), 88200u);  // bytes per second
    EXPECT_EQ(u16(b, 32), 2);       // bytes per frame
    EXPECT_EQ(u16(b, 34), 16);
    EXPECT_EQ(tag(b, 36), "data");
    EXPECT_EQ(u32(b, 40), 10u);
    // Samples little-endian, two's complement.
    EXPECT_EQ(u16(b, 44), 0);
    EXPECT_EQ(u16(b, 46), 1);
    EXPECT_EQ(u16(b, 48), 0xFFFF);
    EXPECT_EQ(u16(b, 50), 0x7FFF);
    // -32767 is stored as 65536 - 32767 = 32769, which is 0x8001.
    EXPECT_EQ(u16(b, 52), 0x8001);
}

TEST(Wav, SamplesRoundToNearestAndClampToFullScale) {
    // -2.0 clamps to -32767, not -32768, so full scale is the same size on both sides.
    EXPECT_EQ(synth::to_pcm16({0.5f, -0.5f, 2.0f, -2.0f, 0.0f}),
              (std::vector<std::int16_t>{16384, -16384, 32767, -32767, 0}));
}

TEST_F(CommandLine, WritesOneWavPerRecipeWithMatchingLength) {
    const auto recipes = write("r.json", R"({"sounds": {
        "blip": {"length": 0.25, "layers": [{"wave": "sine", "freq": 600}]},
        "hush": {"length": 0.5, "layers": [{"wave": "noise"}]}}})");
    // Neither folder level exists yet, so the run has to create both.
    ASSERT_EQ(run(recipes, dir_ / "out" / "nested"), 0) << err_;
    for (const auto& [name, seconds] : std::map<std::string, double>{{"blip", 0.25}, {"hush", 0.5}}) {
        const auto b = read_bytes(dir_ / "out" / "nested" / (name + ".wav"));
        ASSERT_GT(b.size(), 44u) << name;
        EXPECT_EQ(u32(b, 4), b.size() - 8) << name;
        EXPECT_EQ(u32(b, 24), 44100u) << name;
        EXPECT_EQ(u32(b, 40), b.size() - 44) << name;
        // Two bytes per sample: 0.25 s is 11025 samples and 22050 bytes.
        EXPECT_EQ(u32(b, 40), std::uint32_t(std::lround(seconds * 44100)) * 2) << name;
    }
    EXPECT_FALSE(fs::exists(dir_ / "out" / "nested" / "blip.wav.tmp"));
}

// ---------------------------------------------------------------------------------------------
// Level: normalised to the recipe's level, never above the ceiling.

TEST(Level, QuietToneIsBroughtUpToItsLevel) {
    // With gain as its amplitude, this sine has an RMS near -43 dB, so it can reach -24 dB only by
    // being raised about 19 dB.
    const auto x = synth::render(one({{"length", 0.5}, {"level", -24},
                                      {"layers", {{{"wave", "sine"}, {"freq", 440}, {"gain", 0.01}}}}}));
    EXPECT_NEAR(db(rms(x)), -24.0, 0.3);
}

TEST(Level, LoudAndSpikySoundsStayUnderTheCeilingWithoutFlatTops) {
    const json cases[] = {
        // In-phase harmonics pile up into a peaky wave; asked to be very loud.
        {{"length", 0.5}, {"level", -12},
         {"layers", {{{"wave", "sine"}, {"freq", 200}, {"gain", 4},
                      {"partials", {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}}}}}},
        // Sparse clicks: a huge crest factor, so the level target pushes peaks into the limiter.
        {{"length", 0.5}, {"level", -14}, {"layers", {{{"wave", "dust"}, {"density", 30}}}}},
        // A soft pad with one sharp knock on top.
        {{"length", 0.6}, {"level", -16},
         {"layers", {{{"wave", "sine"}, {"freq", 220}, {"gain", 0.2}},
                     {{"wave", "sine"}, {"freq", 900}, {"at", 0.3}, {"length", 0.05}, {"gain", 3},
                      {"env", {{"attack", 0.001}, {"decay", 0.04}}}}}}},
    };
    for (const auto& c : cases) {
        const auto x = synth::render(one(c));
        EXPECT_LE(peak(x), kCeiling + 1e-6) << c.dump();
        // Stops a render from meeting the ceiling merely by being quiet.
        EXPECT_GT(peak(x), 0.8 * kCeiling) << c.dump();
        // Limiting turns gain down around peaks instead of clipping them: no run of samples
        // sitting flat at the peak.
        const auto pcm = synth::to_pcm16(x);
        // Finds the sample of largest magnitude but keeps its sign, hence the abs() where it is
        // used.
        const int top = *std::max_element(pcm.begin(), pcm.end(), [](auto a, auto b) { return std::abs(a) < std::abs(b); });
        int run = 0, longest = 0;
        // Counts neighbouring samples within one step of the peak and resets on any other.
        // Magnitudes 900, 1000, 999, 998 give runs of 0, 1, 2, 0, so the longest is 2, which a
        // rounded crest may reach.
        for (auto s : pcm) longest = std::max(longest, run = (std::abs(s) >= std::abs(top) - 1 ? run + 1 : 0));
        EXPECT_LE(longest, 2) << c.dump();
    }
}

// ---------------------------------------------------------------------------------------------
// Voices.

TEST(Voices, ToneHasItsPitchAndGlidesExponentially) {
    const auto steady = synth::render(one({{"length", 0.5}, {"layers", {{{"wave", "sine"}, {"freq", 1000}}}}}));
    // The window keeps clear of both ends of the sound, where fades could disturb the count.
    EXPECT_NEAR(tone_hz(steady, ms(100), ms(400)), 1000.0, 10.0);

    // 200 -> 800 Hz over a second passes 400 Hz (the geometric middle) at half time.
    const auto glide = synth::render(one({{"length", 1.0}, {"layers", {{{"wave", "triangle"}, {"freq", {200, 800}}}}}}));
    EXPECT_NEAR(tone_hz(glide, ms(475), ms(525)), 400.0, 25.0);
    // The window is centred on 40 ms, where the glide should be at 200 * 4^0.04, about 211 Hz. One
    // crossing counts for 12.5 Hz in 40 ms, which explains the wide tolerance.
    EXPECT_NEAR(tone_hz(glide, ms(20), ms(60)), 200.0 * std::pow(4.0, 0.04), 30.0);
}

TEST(Voices, CurveInterpolatesGeometricallyAndHoldsItsEnds) {
    // Points are time and value. Halfway between them the geometric mean is sqrt(100 * 400) = 200,
    // where a straight line would give 250. Times outside the points take the nearest end's value.
    synth::Curve c{{{0.1, 100.0}, {0.3, 400.0}}};
    EXPECT_DOUBLE_EQ(c.at(0.0), 100.0);
    EXPECT_NEAR(c.at(0.2), 200.0, 1e-9);
    EXPECT_DOUBLE_EQ(c.at(1.0), 400.0);
}

TEST(Voices, LowPassTakesTheHissOutOfNoise) {
    // Energy of the sample-to-sample differences over the energy of the samples. Level cancels
    // out, so sounds of unequal loudness compare fairly. White noise gives about 2, and slow waves
    // come near 0.
    auto roughness = [](const std::vector<float>& x) {  // high-frequency share of the energy
        double d = 0, e = 0;
        for (std::size_t i = 1; i < x.size(); ++i) {
            d += (double(x[i]) - x[i - 1]) * (double(x[i]) - x[i - 1]);
            e += double(x[i]) * x[i];
        }
        return d / e;
    };
    const auto raw = synth::render(one({{"length", 0.4}, {"layers", {{{"wave", "noise"}}}}}));
    const auto dull = synth::render(one({{"length", 0.4},
        {"layers", {{{"wave", "noise"}, {"filter", {{"type", "lowpass"}, {"freq", 500}}}}}}}));
    EXPECT_LT(roughness(dull), roughness(raw) / 20.0);
}

TEST(Voices, RepeatsPlaceGrainsAtTheirIntervals) {
    const auto x = synth::render(one({{"length", 0.7},
        {"layers", {{{"wave", "sine"}, {"freq", 800}, {"length", 0.05}, {"at", 0.05},
                     {"repeat", {{"count", 3}, {"interval", 0.2}}}}}}}));
    // The first grain starts at 0.05 s and the others follow 0.2 s apart; the last ends at 0.5 s,
    // inside the 0.7 s sound.
    for (double start : {0.05, 0.25, 0.45}) {
        const auto s = ms(start * 1000);
        EXPECT_GT(rms(x, s + ms(10), s + ms(40)), 0.05) << start;        // grain
        // A grain lasts 50 ms and the next starts at 200 ms, so 60 to 140 ms lies wholly in the
        // gap.
        EXPECT_LT(peak(x, s + ms(60), s + ms(140)), 1e-6) << start;      // gap after it
    }
}

TEST(Voices, LoopOfAPureToneJoinsSmoothly) {
    // 3 Hz away from a whole number of cycles: cut straight, this loop would jump at the join.
    const auto x = synth::render(one({{"length", 1.0}, {"loop", true}, {"crossfade", 0.2},
                                      {"layers", {{{"wave", "sine"}, {"freq", 443.3}}}}}));
    double max_step = 0;
    for (std::size_t i = 1; i < x.size(); ++i) max_step = std::max(max_step, std::fabs(double(x[i]) - x[i - 1]));
    // 443.3 cycles fill the second, so a plain cut would end 0.3 of a cycle from where it began.
    // The join may exceed the largest step inside the sound by 1% at most.
    EXPECT_LE(std::fabs(double(x.front()) - x.back()), max_step * 1.01);
    EXPECT_GT(rms(x, 0, ms(50)), 0.5 * rms(x));  // the head is faded in, not left silent
}

// ---------------------------------------------------------------------------------------------
// Errors: one line naming the file and the recipe, exit code 2, nothing written.

struct BadCase {
    // Becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* label;
    const char* recipe;  // the JSON of recipe "x"
    // Text that must appear after the file and recipe prefix; more may follow it.
    const char* says;
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.label; }
};

// Each recipe must be valid JSON, because it is pasted into a larger document; otherwise the file
// as a whole would fail to parse and recipe "x" would not be named. Positions in messages count
// from 0: freq[2] is the third point, whose 0.2 s comes before the second's 0.3 s. In
// envelope_too_long, 0.15 + 0.1 = 0.25 s exceeds the 0.2 s layer.
const BadCase kBad[] = {
    {"missing_length", R"({"layers": [{"wave": "sine", "freq": 440}]})", "length: is required"},
    {"unknown_wave", R"({"length": 0.2, "layers": [{"wave": "saw", "freq": 440}]})",
     "layers[0].wave: \"saw\" is not one of sine, triangle, square, noise, dust"},
    {"typo_in_field", R"({"length": 0.2, "layers": [{"wave": "sine", "freq": 440, "env": {"atack": 0.1}}]})",
     "layers[0].env: unknown field \"atack\""},
    {"negative_freq", R"({"length": 0.2, "layers": [{"wave": "sine", "freq": -5}]})",
     "layers[0].freq: must be between 10 and 20000"},
    {"tone_without_freq", R"({"length": 0.2, "layers": [{"wave": "triangle"}]})",
     "layers[0].freq: is required for a triangle layer"},
    {"freq_on_noise", R"({"length": 0.2, "layers": [{"wave": "noise", "freq": 300}]})",
     "layers[0].freq: only applies to sine, triangle and square layers"},
    {"envelope_too_long", R"({"length": 0.2, "layers": [{"wave": "sine", "freq": 440, "env": {"attack": 0.15, "release": 0.1}}]})",
     "layers[0].env: attack plus release is longer than the layer"},
    {"curve_going_back", R"({"length": 0.5, "layers": [{"wave": "sine", "freq": [[0, 200], [0.3, 300], [0.2, 400]]}]})",
     "layers[0].freq[2]: times must increase"},
    {"no_layers", R"({"length": 0.2, "layers": []})", "layers: must be a non-empty list"},
    {"sustain_without_decay", R"({"length": 0.2, "layers": [{"wave": "sine", "freq": 440, "env": {"sustain": 0.5}}]})",
     "layers[0].env.sustain: needs a decay to fall to it"},
    {"not_an_object", R"([1, 2])", "must be an object"},
    {"fractional_repeat", R"({"length": 0.2, "layers": [{"wave": "sine", "freq": 440, "repeat": {"count": 2.5, "interval": 0.1}}]})",
     "layers[0].repeat.count: must be a whole number"},
    {"crossfade_on_one_shot", R"({"length": 0.5, "crossfade": 0.1, "layers": [{"wave": "noise"}]})",
     "crossfade: only applies to loops"},
    {"silent", R"({"length": 0.2, "layers": [{"wave": "sine", "freq": 440, "gain": 0}]})", "renders silence"},
};

// TempDir already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BadRecipe : public TempDir, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadRecipe, IsReportedOnOneLineNamingTheRecipe) {
    const BadCase c = GetParam();
    // A good recipe beside the bad one: its old file must survive, and no new one appear.
    const auto recipes = write("r.json", std::string(R"({"sounds": {"fine": {"length": 0.2, "layers": [{"wave": "noise"}]}, "x": )") +
                                             c.recipe + "}}");
    const auto out = dir_ / "out";
    fs::create_directories(out);
    // "fine" comes before "x", so a program that wrote each sound as soon as it was ready would
    // have replaced this file before meeting the error.
    std::ofstream(out / "fine.wav") << "old";
    EXPECT_EQ(run(recipes, out), 2);
    const std::string prefix = recipes.string() + ": recipe \"x\": ";
    // rfind with position 0 can match only at the start, so this is a "starts with" test.
    EXPECT_EQ(err_.rfind(prefix, 0), 0u) << err_;
    // Searching from the end of the prefix keeps the path or recipe name from supplying the
    // expected text.
    EXPECT_NE(err_.find(c.says, prefix.size()), std::string::npos) << err_;
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    EXPECT_EQ(err_.back(), '\n');
    std::ifstream old(out / "fine.wav");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
    EXPECT_FALSE(fs::exists(out / "x.wav"));
}

INSTANTIATE_TEST_SUITE_P(Cases, BadRecipe, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CommandLine, BadNameIsRejected) {
    // The name is used as the output file's name, with .wav added; this one breaks the rule with
    // its capitals and its space.
    const auto recipes = write("r.json", R"({"sounds": {"Big Owl": {"length": 0.2, "layers": [{"wave": "noise"}]}}})");
    EXPECT_EQ(run(recipes, dir_ / "out"), 2);
    EXPECT_EQ(err_, recipes.string() + ": recipe \"Big Owl\": name must be 1-64 characters of a-z, 0-9, _ or -\n");
}

TEST_F(CommandLine, FileLevelProblemsNameTheFile) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {R"({"sounds": {"x": )", ": not valid JSON: "},
        {R"({"recipes": {}})", ": expected an object with a \"sounds\" object of recipes by name"},
        {R"({"sounds": {}})", ": no recipes in \"sounds\""},
    };
    for (const auto& c : cases) {
        // Each pass overwrites the same r.json.
        const auto recipes = write("r.json", c.text);
        EXPECT_EQ(run(recipes, dir_ / "out"), 2) << c.text;
        // Compares only the start, since the invalid JSON case ends with further detail. The
        // newline count then requires that detail to stay on the same line.
        EXPECT_EQ(err_.rfind(recipes.string() + c.says, 0), 0u) << err_;
        EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    }
    EXPECT_EQ(run(dir_ / "missing.json", dir_ / "out"), 2);
    EXPECT_EQ(err_, (dir_ / "missing.json").string() + ": cannot open the recipe file\n");
    // Checked after all four failed runs: none of them may even create the output folder.
    EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST(CommandLineUsage, WrongArgumentCountPrintsUsage) {
    std::ostringstream o, e;
    // The first entry is the program's own name, so this passes one argument where two are needed.
    // The exit code is the same 2 as for a bad recipe.
    EXPECT_EQ(synth::run({"synth", "only-one"}, o, e), 2);
    EXPECT_EQ(e.str(), "usage: synth RECIPES.json OUTDIR\n");
}

}  // namespace
