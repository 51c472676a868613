#pragma once
// Offline synthesiser for the woodland sounds. Recipes (JSON) describe each sound as layers of
// simple voices; render() turns one recipe into normalised mono samples, encode_wav() into a file.
// Everything is deterministic: the same recipe gives the same bytes on every run.
//
// Recipe file: {"sounds": {"name": recipe, ...}}. A recipe:
//   length (s, required), loop (bool), crossfade (s, loops), level (target RMS dBFS, -22),
//   fade (s, one-shots), seed, note (free text), filter (on the mix), echo {delay, feedback,
//   mix, damp}, layers (required): a list of
//   wave: sine | triangle | square | noise | dust (sparse random clicks)
//   at, length (s), gain; freq (tones), partials [[ratio, gain, decay?]...], shape (square);
//   color: white | pink | brown (noise); density (clicks/s, dust);
//   env {attack, decay, sustain, release}; filter {type: lowpass|highpass|bandpass, freq, q}
//   or a list of them; vibrato {rate, depth semitones}; tremolo {rate, depth 0..1};
//   repeat {count, interval, interval_step, jitter, pitch_step, pitch_jitter, gain_step,
//   gain_jitter}: the layer played again as grains.
// freq, filter freq and density take a number, a list of numbers spread over the layer, or
// [[seconds, value], ...]. Unknown fields are errors.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace synth {

inline constexpr int kSampleRate = 44100;
// Every sound peaks at or below this, so nothing in the toy is ever loud.
inline constexpr double kCeilingDb = -6.5;
// How far the normaliser may push peaks over the ceiling for the limiter to catch: enough to
// even out loudness between sounds, little enough that knocks keep their snap.
inline constexpr double kMaxLimitingDb = 4.0;

// A value over time: breakpoints (seconds, value), interpolated geometrically, which gives
// exponential pitch glides and filter sweeps. Held flat before the first and after the last.
struct Curve {
    std::vector<std::pair<double, double>> points;
    double at(double t) const;
};

enum class Wave { Sine, Triangle, Square, Noise, Dust };
enum class NoiseColor { White, Pink, Brown };
enum class FilterType { Lowpass, Highpass, Bandpass };

struct Filter {
    FilterType type = FilterType::Lowpass;
    Curve freq;
    double q = 0.707;
};

struct Envelope {
    double attack = 0.005;   // raised-cosine rise
    double decay = 0.0;      // 0: hold at full level; else falls towards sustain, under 1% by then
    double sustain = 0.0;
    double release = 0.01;   // raised-cosine fall at the end of the layer
};

struct Partial {
    double ratio = 1.0;
    double gain = 1.0;
    double decay = 0.0;      // 0: as long as the envelope; else its own exponential fall
};

struct Repeat {
    int count = 1;
    double interval = 0.0;       // seconds between starts
    double interval_step = 1.0;  // interval multiplier per repeat (<1 speeds up)
    double jitter = 0.0;         // +- seconds of random offset per start
    double pitch_step = 0.0;     // semitones per repeat
    double pitch_jitter = 0.0;   // +- semitones at random
    double gain_step = 1.0;      // gain multiplier per repeat
    double gain_jitter = 0.0;    // 0..1: up to this fraction quieter at random
};

struct Modulation {
    double rate = 0.0;   // Hz
    double depth = 0.0;  // vibrato: semitones; tremolo: 0..1
};

struct Layer {
    Wave wave = Wave::Sine;
    double at = 0.0;
    double length = 0.0;
    double gain = 1.0;
    Curve freq;                    // tonal waves
    std::vector<Partial> partials; // tonal waves; empty means one partial at ratio 1
    double shape = 3.0;            // square softness: higher is squarer
    NoiseColor color = NoiseColor::White;
    Curve density;                 // dust: clicks per second
    Envelope env;
    std::vector<Filter> filters;
    std::optional<Modulation> vibrato;
    std::optional<Modulation> tremolo;
    Repeat repeat;
};

struct Echo {
    double delay = 0.1;
    double feedback = 0.3;
    double mix = 0.3;
    double damp = 3000.0;  // low-pass in the feedback path, Hz
};

struct Recipe {
    std::string name;
    double length = 0.0;
    bool loop = false;
    double crossfade = 0.25;  // loops: overlap blended across the join
    double level_db = -22.0;  // target RMS
    double fade = 0.005;      // one-shots: fade at both ends
    std::uint64_t seed = 0;
    std::vector<Layer> layers;
    std::vector<Filter> filters;  // on the mix
    std::optional<Echo> echo;
};

// Message is complete: "file: recipe \"name\": what is wrong" (or "file: what is wrong").
class RecipeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<Recipe> parse_recipes(const nlohmann::json& doc, const std::string& file);
std::vector<Recipe> load_recipes(const std::filesystem::path& file);

// Normalised samples in [-1, 1], peak at or under kCeilingDb. Throws RecipeError if silent.
std::vector<float> render(const Recipe& recipe, const std::string& file = "recipe");

std::vector<std::int16_t> to_pcm16(const std::vector<float>& samples);
std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& pcm,
                                     int sample_rate = kSampleRate);

// The command line: synth RECIPES.json OUTDIR. Returns the exit code (0, 1 on I/O, 2 on bad input).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace synth
