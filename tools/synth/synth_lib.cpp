/*
 * Turns a JSON file of sound recipes into mono 16-bit WAV files. run loads and checks the recipes,
 * renders and encodes each one in memory, and only then touches the output directory. Parsing
 * throws RecipeError with the path of the bad field, and the renderer relies on the ranges checked
 * there instead of testing them again. Rendering adds the layers into one buffer of doubles, then
 * applies the recipe's filters, echo, loop crossfade or end fades, level and limiter, in that
 * order. Noise and jitter are drawn from seeds derived from the recipe's name, its seed and the
 * layer's position, so an unchanged recipe repeats its random choices.
 */
#include "synth_lib.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <ostream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace synth {

using nlohmann::json;

namespace {

constexpr double kPi = std::numbers::pi;
// Upper bound for a recipe's length and for most times inside it, which also bounds the size of
// the mix buffer.
constexpr double kMaxSeconds = 10.0;
// Partials at or above this frequency are left out and filter cutoffs are clamped to it. It lies
// below half the sample rate, so a biquad's angle stays under pi (at most 0.9 pi).
constexpr double kNyquistGuard = 0.45 * kSampleRate;

// Amplitude decibels, not power: -20 dB gives 0.1 and 0 dB gives 1.
double db_to_gain(double db) { return std::pow(10.0, db / 20.0); }

// ---------------------------------------------------------------------------------------------
// Random numbers: our own generator so the output does not depend on the standard library.

class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    // The state only steps by an odd constant and the mixing is done on a copy, so a seed of 0
    // works like any other and the state visits all 2^64 values before it repeats.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits fill a double's mantissa exactly and are scaled by 2^-53, so the result can
    // be 0 but stays below 1.
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double bipolar() { return uniform() * 2.0 - 1.0; }

private:
    std::uint64_t state_;
};

// Mixes the name in byte by byte, so order matters. Reading the bytes as unsigned keeps the result
// the same whether or not plain char is signed. Renaming a recipe changes its hash and with it the
// random parts of its sound.
std::uint64_t hash_name(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// ---------------------------------------------------------------------------------------------
// Parsing. Unknown keys are errors: a misspelt "atack" should not silently render a click.

class Ctx {
public:
    // Keeps references, so both strings must outlive the context.
    Ctx(const std::string& file, const std::string& recipe) : file_(file), recipe_(recipe) {}

    // Being noreturn, it can end a function that has to return a value, as in text below, and the
    // code after a failed check can count on the check having held.
    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        std::string msg = file_ + ": recipe \"" + recipe_ + "\": ";
        if (!where.empty()) msg += where + ": ";
        throw RecipeError(msg + what);
    }

    // Checks that obj is an object before listing its fields, so callers run this first and look
    // fields up afterwards.
    void keys(const json& obj, const std::string& where, std::initializer_list<const char*> allowed) const {
        if (!obj.is_object()) fail(where, "must be an object");
        for (const auto& [key, value] : obj.items()) {
            bool ok = false;
            for (const char* a : allowed) ok = ok || key == a;
            if (!ok) fail(where, "unknown field \"" + key + "\"");
        }
    }

    // With no fallback the field is required. A fallback is returned as it stands, without the
    // range check, so a caller that computes one must check it itself, as parse_layer does for a
    // layer's length.
    double number(const json& obj, const char* key, const std::string& where, double lo, double hi,
                  std::optional<double> fallback) const {
        // Builds the path shown in errors: "layers[0]" and "gain" give "layers[0].gain", while a
        // top-level field is just its key.
        const std::string at = where.empty() ? key : where + "." + key;
        if (!obj.contains(key)) {
            if (!fallback) fail(at, "is required");
            return *fallback;
        }
        return number_value(obj[key], at, lo, hi);
    }

    double number_value(const json& v, const std::string& at, double lo, double hi) const {
        if (!v.is_number()) fail(at, "must be a number");
        double d = v.get<double>();
        // Both bounds are allowed values.
        if (!std::isfinite(d) || d < lo || d > hi) {
            std::ostringstream s;
            s << "must be between " << lo << " and " << hi << " (got " << d << ")";
            fail(at, s.str());
        }
        return d;
    }

    // A null fallback makes the field required. Otherwise the result is the fallback or one of the
    // choices, so callers can map the last choice with a plain else.
    std::string text(const json& obj, const char* key, const std::string& where,
                     std::initializer_list<const char*> choices, const char* fallback) const {
        const std::string at = where.empty() ? key : where + "." + key;
        if (!obj.contains(key)) {
            if (!fallback) fail(at, "is required");
            return fallback;
        }
        const json& v = obj[key];
        std::string all;
        for (const char* c : choices) all += std::string(all.empty() ? "" : ", ") + c;
        if (!v.is_string()) fail(at, "must be one of " + all);
        std::string s = v.get<std::string>();
        for (const char* c : choices)
            if (s == c) return s;
        fail(at, "\"" + s + "\" is not one of " + all);
    }

    // A curve is a number, a list of numbers spread evenly over `span` seconds, or a list of
    // [seconds, value] pairs.
    Curve curve(const json& v, const std::string& at, double lo, double hi, double span) const {
        // A plain number becomes a single point, which Curve::at holds for all times.
        Curve c;
        if (v.is_number()) {
            c.points.push_back({0.0, number_value(v, at, lo, hi)});
            return c;
        }
        if (!v.is_array() || v.empty())
            fail(at, "must be a number, a list of numbers or a list of [seconds, value] pairs");
        // The first element decides which form the list has. The loops then check each element
        // against that form, so a mix of numbers and pairs is an error.
        if (v[0].is_array()) {
            for (std::size_t i = 0; i < v.size(); ++i) {
                const std::string pa = at + "[" + std::to_string(i) + "]";
                if (!v[i].is_array() || v[i].size() != 2) fail(pa, "must be a [seconds, value] pair");
                double t = number_value(v[i][0], pa + "[0]", 0.0, kMaxSeconds);
                double val = number_value(v[i][1], pa + "[1]", lo, hi);
                // Times must strictly increase: Curve::at searches them by order and divides by
                // the gap between neighbours, which would be zero for two equal times.
                if (!c.points.empty() && t <= c.points.back().first)
                    fail(pa, "times must increase");
                c.points.push_back({t, val});
            }
            return c;
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
            double val = number_value(v[i], at + "[" + std::to_string(i) + "]", lo, hi);
            // Three values over a span of 2 seconds land at 0, 1 and 2. A list of one is put at 0,
            // as the division would otherwise be 0/0.
            double t = v.size() == 1 ? 0.0 : span * static_cast<double>(i) / static_cast<double>(v.size() - 1);
            c.points.push_back({t, val});
        }
        return c;
    }

private:
    const std::string& file_;
    const std::string& recipe_;
};

// Accepts one filter object or a list of them. List order is kept, and the renderer runs them in
// series in that order. An empty list means no filtering.
std::vector<Filter> parse_filters(const Ctx& ctx, const json& v, const std::string& where, double span) {
    std::vector<Filter> out;
    auto one = [&](const json& f, const std::string& at) {
        ctx.keys(f, at, {"type", "freq", "q"});
        Filter flt;
        std::string type = ctx.text(f, "type", at, {"lowpass", "highpass", "bandpass"}, "lowpass");
        flt.type = type == "highpass" ? FilterType::Highpass
                 : type == "bandpass" ? FilterType::Bandpass
                                      : FilterType::Lowpass;
        // Tested before the lookup, because operator[] on a const json object must not be given a
        // missing key. The other required curves are guarded in the same way.
        if (!f.contains("freq")) ctx.fail(at + ".freq", "is required");
        flt.freq = ctx.curve(f["freq"], at + ".freq", 20.0, 20000.0, span);
        // The default Q of 0.707 gives low-pass and high-pass filters a flat passband with no
        // resonant peak.
        flt.q = ctx.number(f, "q", at, 0.1, 30.0, 0.707);
        out.push_back(flt);
    };
    if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i) one(v[i], where + "[" + std::to_string(i) + "]");
    } else {
        one(v, where);
    }
    return out;
}

// An absent key means no modulation, but once the object is there both rate and depth are
// required. The renderer reads depth as semitones for vibrato and as a fraction of the level for
// tremolo, hence the caller's own maximum.
std::optional<Modulation> parse_mod(const Ctx& ctx, const json& layer, const char* key,
                                    const std::string& where, double max_depth) {
    if (!layer.contains(key)) return std::nullopt;
    const std::string at = where + "." + key;
    ctx.keys(layer[key], at, {"rate", "depth"});
    Modulation m;
    m.rate = ctx.number(layer[key], "rate", at, 0.0, 100.0, std::nullopt);
    m.depth = ctx.number(layer[key], "depth", at, 0.0, max_depth, std::nullopt);
    return m;
}

// Reads length, loop and crossfade from r, so parse_recipe must have set them before it parses
// layers.
Layer parse_layer(const Ctx& ctx, const json& j, const std::string& where, const Recipe& r) {
    ctx.keys(j, where, {"wave", "at", "length", "gain", "freq", "partials", "shape", "color",
                        "density", "env", "filter", "vibrato", "tremolo", "repeat"});
    Layer l;
    std::string wave = ctx.text(j, "wave", where, {"sine", "triangle", "square", "noise", "dust"}, nullptr);
    l.wave = wave == "sine"     ? Wave::Sine
           : wave == "triangle" ? Wave::Triangle
           : wave == "square"   ? Wave::Square
           : wave == "noise"    ? Wave::Noise
                                : Wave::Dust;
    // A loop is rendered longer than it plays by its crossfade, and layers may use that extra
    // time.
    const double total = r.length + (r.loop ? r.crossfade : 0.0);
    l.at = ctx.number(j, "at", where, 0.0, total, 0.0);
    l.length = ctx.number(j, "length", where, 0.001, kMaxSeconds, total - l.at);
    // Catches the unchecked fallback above: in a one-second sound, a layer at 1.0 with no length
    // would get 0 seconds. An explicit length may run past the end, where render_instance cuts it
    // off.
    if (l.length < 0.001) ctx.fail(where + ".at", "leaves no time for the layer");
    l.gain = ctx.number(j, "gain", where, 0.0, 4.0, 1.0);

    const bool tonal = l.wave == Wave::Sine || l.wave == Wave::Triangle || l.wave == Wave::Square;
    if (tonal) {
        if (!j.contains("freq")) ctx.fail(where + ".freq", "is required for a " + wave + " layer");
        l.freq = ctx.curve(j["freq"], where + ".freq", 10.0, 20000.0, l.length);
        if (j.contains("partials")) {
            const json& ps = j["partials"];
            if (!ps.is_array() || ps.empty()) ctx.fail(where + ".partials", "must be a list of [ratio, gain] or [ratio, gain, decay]");
            for (std::size_t i = 0; i < ps.size(); ++i) {
                const std::string pa = where + ".partials[" + std::to_string(i) + "]";
                if (!ps[i].is_array() || ps[i].size() < 2 || ps[i].size() > 3)
                    ctx.fail(pa, "must be [ratio, gain] or [ratio, gain, decay]");
                Partial p;
                p.ratio = ctx.number_value(ps[i][0], pa + "[0]", 0.05, 64.0);
                p.gain = ctx.number_value(ps[i][1], pa + "[1]", 0.0, 4.0);
                // With only two elements the partial keeps its default decay.
                if (ps[i].size() == 3) p.decay = ctx.number_value(ps[i][2], pa + "[2]", 0.001, kMaxSeconds);
                l.partials.push_back(p);
            }
        }
        // Read for all tonal waves so that a bad value is reported first. The next line then
        // rejects it on any wave but square.
        l.shape = ctx.number(j, "shape", where, 0.5, 20.0, 3.0);
        if (j.contains("shape") && l.wave != Wave::Square) ctx.fail(where + ".shape", "only applies to square layers");
        if (j.contains("color")) ctx.fail(where + ".color", "only applies to noise layers");
        if (j.contains("density")) ctx.fail(where + ".density", "only applies to dust layers");
    } else {
        // Fields that the chosen wave would ignore are errors, for the same reason as unknown
        // keys.
        for (const char* k : {"freq", "partials", "shape", "vibrato"})
            if (j.contains(k)) ctx.fail(where + "." + k, "only applies to sine, triangle and square layers");
        if (l.wave == Wave::Noise) {
            std::string color = ctx.text(j, "color", where, {"white", "pink", "brown"}, "white");
            l.color = color == "pink" ? NoiseColor::Pink : color == "brown" ? NoiseColor::Brown : NoiseColor::White;
            if (j.contains("density")) ctx.fail(where + ".density", "only applies to dust layers");
        } else {
            if (j.contains("color")) ctx.fail(where + ".color", "only applies to noise layers");
            if (!j.contains("density")) ctx.fail(where + ".density", "is required for a dust layer");
            l.density = ctx.curve(j["density"], where + ".density", 0.1, 20000.0, l.length);
        }
    }

    if (j.contains("env")) {
        const std::string at = where + ".env";
        const json& e = j["env"];
        ctx.keys(e, at, {"attack", "decay", "sustain", "release"});
        l.env.attack = ctx.number(e, "attack", at, 0.0, kMaxSeconds, 0.005);
        l.env.decay = ctx.number(e, "decay", at, 0.0, kMaxSeconds, 0.0);
        l.env.sustain = ctx.number(e, "sustain", at, 0.0, 1.0, 0.0);
        l.env.release = ctx.number(e, "release", at, 0.0, kMaxSeconds, 0.01);
        // envelope looks at sustain only while decaying, so without a decay the value would
        // silently do nothing.
        if (e.contains("sustain") && l.env.decay == 0.0)
            ctx.fail(at + ".sustain", "needs a decay to fall to it");
    }
    // Defaults count too: an env object naming neither time needs a layer of at least 0.005 + 0.01
    // = 0.015 seconds. The small allowance absorbs rounding in the sum. Because of this check the
    // release can't begin before the attack has ended.
    if (l.env.attack + l.env.release > l.length + 1e-9)
        ctx.fail(where + ".env", "attack plus release is longer than the layer");

    // Plain lists in a layer's filter are spread over the layer's own length, not the whole
    // sound's.
    if (j.contains("filter")) l.filters = parse_filters(ctx, j["filter"], where + ".filter", l.length);
    if (tonal) l.vibrato = parse_mod(ctx, j, "vibrato", where, 12.0);
    l.tremolo = parse_mod(ctx, j, "tremolo", where, 1.0);

    if (j.contains("repeat")) {
        const std::string at = where + ".repeat";
        const json& rp = j["repeat"];
        ctx.keys(rp, at, {"count", "interval", "interval_step", "jitter", "pitch_step", "pitch_jitter",
                          "gain_step", "gain_jitter"});
        Repeat& R = l.repeat;
        // The range check comes first, so the cast to int can't overflow. A count of 2.5 is cut to
        // 2 here and then fails the comparison on the next line.
        R.count = static_cast<int>(ctx.number(rp, "count", at, 1, 5000, std::nullopt));
        if (static_cast<double>(R.count) != rp["count"].get<double>()) ctx.fail(at + ".count", "must be a whole number");
        // The interval is required only when there is a second play to place.
        R.interval = ctx.number(rp, "interval", at, 0.0, kMaxSeconds, R.count > 1 ? std::nullopt : std::optional(0.0));
        R.interval_step = ctx.number(rp, "interval_step", at, 0.1, 10.0, 1.0);
        R.jitter = ctx.number(rp, "jitter", at, 0.0, kMaxSeconds, 0.0);
        R.pitch_step = ctx.number(rp, "pitch_step", at, -24.0, 24.0, 0.0);
        R.pitch_jitter = ctx.number(rp, "pitch_jitter", at, 0.0, 24.0, 0.0);
        R.gain_step = ctx.number(rp, "gain_step", at, 0.0, 4.0, 1.0);
        R.gain_jitter = ctx.number(rp, "gain_jitter", at, 0.0, 1.0, 0.0);
    }
    return l;
}

// The name becomes the output file's name. Without dots or slashes it can't point outside the
// output directory, and without capitals two names can't clash on a file system that ignores case.
bool valid_name(const std::string& n) {
    if (n.empty() || n.size() > 64) return false;
    return std::all_of(n.begin(), n.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// The order of steps matters: length, loop and crossfade come first because the later checks, the
// layers and the spans of filter curves all depend on them.
Recipe parse_recipe(const std::string& file, const std::string& name, const json& j) {
    Ctx ctx(file, name);
    if (!valid_name(name)) ctx.fail("", "name must be 1-64 characters of a-z, 0-9, _ or -");
    ctx.keys(j, "", {"note", "length", "loop", "crossfade", "level", "fade", "seed", "layers", "filter", "echo"});
    if (j.contains("note") && !j["note"].is_string()) ctx.fail("note", "must be a string");
    Recipe r;
    r.name = name;
    r.length = ctx.number(j, "length", "", 0.02, kMaxSeconds, std::nullopt);
    if (j.contains("loop")) {
        if (!j["loop"].is_boolean()) ctx.fail("loop", "must be true or false");
        r.loop = j["loop"].get<bool>();
    }
    r.crossfade = ctx.number(j, "crossfade", "", 0.005, kMaxSeconds, 0.25);
    if (j.contains("crossfade") && !r.loop) ctx.fail("crossfade", "only applies to loops");
    if (r.loop && r.crossfade > r.length / 2) ctx.fail("crossfade", "must be at most half the length");
    r.level_db = ctx.number(j, "level", "", -40.0, -12.0, -22.0);
    r.fade = ctx.number(j, "fade", "", 0.001, 0.1, 0.005);
    if (j.contains("fade") && r.loop) ctx.fail("fade", "does not apply to loops (they join by crossfade)");
    // Keeps the fade-in and fade-out from overlapping in a short sound.
    if (!r.loop && 2 * r.fade > r.length) ctx.fail("fade", "is longer than half the sound");
    // Any 32-bit whole number is exact in a double. A fraction is dropped by the cast below, so
    // 1.5 acts as 1.
    double seed = ctx.number(j, "seed", "", 0, 4294967295.0, 0);
    // With seed 0 the product is 0 and the name's hash is used alone. Other seeds are spread over
    // all 64 bits before they are combined with it.
    r.seed = hash_name(name) ^ (static_cast<std::uint64_t>(seed) * 0x9E3779B97F4A7C15ull);

    if (!j.contains("layers")) ctx.fail("layers", "is required");
    const json& layers = j["layers"];
    if (!layers.is_array() || layers.empty()) ctx.fail("layers", "must be a non-empty list");
    for (std::size_t i = 0; i < layers.size(); ++i)
        r.layers.push_back(parse_layer(ctx, layers[i], "layers[" + std::to_string(i) + "]", r));

    const double total = r.length + (r.loop ? r.crossfade : 0.0);
    // Applied to the finished mix, so plain lists are spread over the whole rendered time,
    // crossfade included.
    if (j.contains("filter")) r.filters = parse_filters(ctx, j["filter"], "filter", total);
    if (j.contains("echo")) {
        const json& e = j["echo"];
        ctx.keys(e, "echo", {"delay", "feedback", "mix", "damp"});
        Echo ec;
        ec.delay = ctx.number(e, "delay", "echo", 0.001, 2.0, std::nullopt);
        // Feedback stays below 1, so each echo is weaker than the one before and the delay line
        // can't build up without end.
        ec.feedback = ctx.number(e, "feedback", "echo", 0.0, 0.9, 0.3);
        ec.mix = ctx.number(e, "mix", "echo", 0.0, 1.0, 0.3);
        ec.damp = ctx.number(e, "damp", "echo", 100.0, 20000.0, 3000.0);
        r.echo = ec;
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Rendering.

// Biquad low/high/band-pass (the usual cookbook forms), direct form I: it stays well-behaved
// while the cutoff sweeps.
class Biquad {
public:
    // Refers to the filter instead of copying it, so the recipe must outlive this object.
    explicit Biquad(const Filter& f) : f_(f) {}
    double process(double x, double cutoff) {
        // Coefficients are recomputed only when the cutoff moves, so a steady filter is designed
        // once. The past inputs and outputs are kept across a redesign, which lets a sweep
        // continue without restarting the filter.
        if (cutoff != last_cutoff_) design(cutoff);
        double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }
    // The scale is the pitch factor of a repeat, so the filter moves with the note. Clamping after
    // scaling keeps the angle in design strictly between 0 and pi, whatever the pitch.
    double cutoff_at(double t, double scale) const {
        return std::clamp(f_.freq.at(t) * scale, 10.0, kNyquistGuard);
    }

private:
    void design(double cutoff) {
        last_cutoff_ = cutoff;
        const double w = 2.0 * kPi * cutoff / kSampleRate;
        const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * f_.q);
        double b0, b1, b2;
        switch (f_.type) {
            case FilterType::Lowpass: b0 = (1 - cw) / 2; b1 = 1 - cw; b2 = (1 - cw) / 2; break;
            case FilterType::Highpass: b0 = (1 + cw) / 2; b1 = -(1 + cw); b2 = (1 + cw) / 2; break;
            default: b0 = alpha; b1 = 0; b2 = -alpha; break;  // band-pass, 0 dB peak
        }
        // Dividing everything by a0 here saves process a division per sample. Alpha is positive
        // for the clamped cutoffs and allowed Q values, so a0 is greater than 1.
        const double a0 = 1 + alpha;
        b0_ = b0 / a0; b1_ = b1 / a0; b2_ = b2 / a0;
        a1_ = -2 * cw / a0; a2_ = (1 - alpha) / a0;
    }
    const Filter& f_;
    // Below any clamped cutoff, so the first sample always triggers a design.
    double last_cutoff_ = -1;
    double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Gives the level at t seconds into a layer of len seconds, and 0 outside it. The attack is a half
// cosine from 0 to 1, with no corner at either end.
double envelope(const Envelope& e, double t, double len) {
    if (t < 0 || t >= len) return 0.0;
    double level;
    if (e.attack > 0 && t < e.attack) {
        level = 0.5 - 0.5 * std::cos(kPi * t / e.attack);
    } else if (e.decay > 0) {
        // After one decay time the distance to sustain has shrunk to e^-5, about 0.7%. With a
        // sustain of 0.5 the level is then about 0.503.
        level = e.sustain + (1 - e.sustain) * std::exp(-5.0 * (t - e.attack) / e.decay);
    } else {
        level = 1.0;
    }
    const double rel_start = len - e.release;
    // The release multiplies whatever level the decay has reached, so it starts without a step.
    if (e.release > 0 && t > rel_start) level *= 0.5 + 0.5 * std::cos(kPi * (t - rel_start) / e.release);
    return level;
}

// Phase is counted in cycles, not radians, and all three waves start at 0 and rise.
double oscillator(Wave w, double phase, double shape) {
    switch (w) {
        case Wave::Sine: return std::sin(2 * kPi * phase);
        case Wave::Triangle: {
            double p = phase - std::floor(phase);
            // The triangle passes 0, 1, 0 and -1 at phases 0, 0.25, 0.5 and 0.75.
            return p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4;
        }
        // Dividing by tanh(shape) keeps the peaks at exactly 1 for any shape. A larger shape
        // steepens the edges, and a small one comes close to a sine. The parsed minimum of 0.5
        // keeps the divisor away from zero.
        case Wave::Square: return std::tanh(shape * std::sin(2 * kPi * phase)) / std::tanh(shape);
        default: return 0.0;
    }
}

class NoiseSource {
public:
    NoiseSource(std::uint64_t seed, NoiseColor c) : rng_(seed), color_(c) {}
    double next() {
        double w = rng_.bipolar();
        switch (color_) {
            case NoiseColor::White: return w;
            case NoiseColor::Pink:
                // Three leaky integrators at spread corners approximate a -3 dB/octave slope.
                p0_ = 0.99765 * p0_ + w * 0.0990;
                p1_ = 0.96300 * p1_ + w * 0.2965;
                p2_ = 0.57000 * p2_ + w * 1.0526;
                return (p0_ + p1_ + p2_ + w * 0.1848) * 0.25;
            case NoiseColor::Brown:
                // A running sum of the white noise with a small leak, which stops it drifting
                // away. Its value can't leave -1 to 1: from 1, the largest input gives (1 + 0.02)
                // / 1.02 = 1.
                b_ = (b_ + 0.02 * w) / 1.02;
                return b_ * 3.5;
        }
        return w;
    }

private:
    Rng rng_;
    NoiseColor color_;
    double p0_ = 0, p1_ = 0, p2_ = 0, b_ = 0;
};

// Adds one play of the layer to out from sample offset on, so overlapping plays and layers sum.
// Filters, phases and noise start afresh on each call, so one play leaves no trace in the next.
void render_instance(const Layer& l, double pitch, double gain, std::uint64_t seed,
                     std::vector<double>& out, std::size_t offset) {
    const std::size_t n = static_cast<std::size_t>(std::lround(l.length * kSampleRate));
    std::vector<Biquad> filters;
    filters.reserve(l.filters.size());
    for (const Filter& f : l.filters) filters.emplace_back(f);
    NoiseSource noise(seed, l.color);
    Rng dust_rng(seed ^ 0xD1B54A32D192ED03ull);

    // A layer without partials is played as one default Partial, so the loop below handles both
    // cases.
    static const std::vector<Partial> kSingle{Partial{}};
    const std::vector<Partial>& partials = l.partials.empty() ? kSingle : l.partials;
    std::vector<double> phases(partials.size(), 0.0);
    double vib_phase = 0, trem_phase = 0;

    // The second condition cuts off a layer that runs past the end of the buffer.
    for (std::size_t i = 0; i < n && offset + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        double s = 0.0;
        if (l.wave == Wave::Noise) {
            s = noise.next();
        } else if (l.wave == Wave::Dust) {
            // Density is in clicks per second, so dividing by the sample rate gives the chance of
            // a click at this sample.
            const double p = l.density.at(t) / kSampleRate;
            s = dust_rng.uniform() < p ? dust_rng.bipolar() * 4.0 : 0.0;
        } else {
            double f = l.freq.at(t) * pitch;
            if (l.vibrato) {
                // Depth is in semitones either way: at a depth of 12 the frequency swings between
                // half and double.
                f *= std::pow(2.0, l.vibrato->depth / 12.0 * std::sin(2 * kPi * vib_phase));
                vib_phase += l.vibrato->rate / kSampleRate;
            }
            for (std::size_t k = 0; k < partials.size(); ++k) {
                const Partial& p = partials[k];
                const double pf = f * p.ratio;
                // A partial too high to be represented would fold back as a false lower tone, so
                // it is muted. Its phase still advances below, so a falling sweep brings it back
                // in step with the others.
                if (pf < kNyquistGuard) {
                    double a = p.gain;
                    // The partial's own decay uses the same e^-5 scale as the envelope and is
                    // multiplied with it.
                    if (p.decay > 0) a *= std::exp(-5.0 * t / p.decay);
                    s += a * oscillator(l.wave, phases[k], l.shape);
                }
                // The phase is accumulated instead of being computed as frequency times time,
                // which would make it jump whenever the frequency changes. The next line wraps it
                // into 0 to 1 so precision isn't lost on long sounds.
                phases[k] += pf / kSampleRate;
                phases[k] -= std::floor(phases[k]);
            }
        }
        // For noise and dust layers this is the only place where a repeat's pitch is heard.
        for (Biquad& b : filters) s = b.process(s, b.cutoff_at(t, pitch));
        if (l.tremolo) {
            // Dips from full level, so the depth never adds gain.
            s *= 1.0 - l.tremolo->depth * (0.5 - 0.5 * std::cos(2 * kPi * trem_phase));
            trem_phase += l.tremolo->rate / kSampleRate;
        }
        out[offset + i] += s * gain * envelope(l.env, t, l.length);
    }
}

// Plays the layer repeat.count times. Each pass draws the same four random numbers in the same
// order, even when a jitter is 0 or the play falls past the end. Changing one jitter setting thus
// leaves the other random choices alone. Keep the draws unconditional and in this order, or
// existing sounds will change.
void render_layer(const Layer& l, std::uint64_t seed, std::vector<double>& out) {
    Rng rng(seed);
    double start = l.at;
    double interval = l.repeat.interval;
    double step_gain = 1.0;
    for (int k = 0; k < l.repeat.count; ++k) {
        const double jitter = l.repeat.jitter * rng.bipolar();
        const double semis = l.repeat.pitch_step * k + l.repeat.pitch_jitter * rng.bipolar();
        const double g = l.gain * step_gain * (1.0 - l.repeat.gain_jitter * rng.uniform());
        const std::uint64_t inst_seed = rng.next();
        // Jitter may move a play before the start of the buffer, so it is held at 0. A negative
        // time would become a huge offset in the cast.
        const double t0 = std::max(0.0, start + jitter);
        const auto offset = static_cast<std::size_t>(std::lround(t0 * kSampleRate));
        if (offset < out.size()) render_instance(l, std::pow(2.0, semis / 12.0), g, inst_seed, out, offset);
        // The next start is counted from the unjittered one, so jitter doesn't add up. With an
        // interval of 0.1 and a step of 2, plays start 0, 0.1, 0.3 and 0.7 seconds after l.at.
        start += interval;
        interval *= l.repeat.interval_step;
        step_gain *= l.repeat.gain_step;
    }
}

// Unlike the layer filters, these follow time from the start of the whole sound, with no pitch
// scaling.
void apply_filters(const std::vector<Filter>& fs, std::vector<double>& x) {
    for (const Filter& f : fs) {
        Biquad b(f);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = b.process(x[i], b.cutoff_at(static_cast<double>(i) / kSampleRate, 1.0));
    }
}

// A circular delay line with a low-pass filter inside its feedback path, so each echo is duller
// than the last. With mix and feedback both 0.3, echoes well below the damping frequency come back
// at about 0.3, 0.09 and 0.027. The buffer isn't lengthened, so echoes past its end are lost.
void apply_echo(const Echo& e, std::vector<double>& x) {
    // At least one sample, as the position is taken modulo d.
    const auto d = static_cast<std::size_t>(std::max(1L, std::lround(e.delay * kSampleRate)));
    std::vector<double> line(d, 0.0);
    // Smoothing factor of the one-pole low-pass, between 0 and 1. A higher damp frequency brings
    // it nearer 1 and keeps more treble.
    const double k = 1.0 - std::exp(-2 * kPi * e.damp / kSampleRate);
    double lp = 0.0;
    std::size_t pos = 0;
    for (double& s : x) {
        const double delayed = line[pos];
        lp += k * (delayed - lp);
        // The slot is read before it is overwritten, so what comes out is exactly d samples old.
        // The input must be stored before the echo is added to s, or the mix level would feed back
        // as well.
        line[pos] = s + e.feedback * lp;
        pos = (pos + 1) % d;
        s += e.mix * lp;
    }
}

// Look-ahead limiter, offline: the gain each sample needs is spread by a min filter and then
// smoothed by a box of the same half-width, so the smoothed gain never exceeds what any sample
// needs and the gain changes over ~10 ms instead of bending single waves.
void limit(std::vector<double>& x, double ceiling, bool circular) {
    // When circular is set, the end of the buffer is treated as running on into its start. A
    // loop's gain then changes smoothly across the join too.
    const std::size_t n = x.size();
    bool over = false;
    std::vector<double> need(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double a = std::fabs(x[i]);
        // The gain that would bring this sample down to the ceiling: a peak of 1.0 under a ceiling
        // of 0.5 needs 0.5.
        need[i] = a > ceiling ? ceiling / a : 1.0;
        over = over || a > ceiling;
    }
    // A sound that stays under the ceiling passes through unchanged.
    if (!over) return;
    // Signed, because the window positions below go negative near the start.
    const long N = static_cast<long>(n);
    // Short sounds get a narrower window: 2h + 1 stays below N, so a circular window never covers
    // the same sample twice.
    const long h = std::min<long>(220, N / 2 - 1);
    // Reached with fewer than four samples, where there is no room to smooth and each gets its own
    // gain.
    if (h < 1) {
        for (std::size_t i = 0; i < n; ++i) x[i] *= need[i];
        return;
    }
    // In C++ the remainder of a negative number is negative, so N is added back: with N = 10, -1
    // becomes 9.
    auto wrap = [&](long i) { return static_cast<std::size_t>(((i % N) + N) % N); };

    // Sliding minimum over [i-h, i+h] (monotonic queue). Past the ends of a one-shot the window
    // sees 1.0, which never lowers a minimum: the same as a window cut short.
    std::vector<double> padded(static_cast<std::size_t>(N + 2 * h));
    // Entry j stands for sample j - h, leaving h extra entries at each side.
    for (long j = 0; j < N + 2 * h; ++j) {
        const long src = j - h;
        padded[static_cast<std::size_t>(j)] = circular ? need[wrap(src)]
                                            : (src < 0 || src >= N) ? 1.0
                                                                    : need[static_cast<std::size_t>(src)];
    }
    std::vector<double> mins(n);
    // Holds positions whose values rise from head to tail, so the head is the window's minimum.
    // Each position is added once, so the array can't overflow and the whole pass takes linear
    // time.
    std::vector<long> queue(padded.size());
    std::size_t head = 0, tail = 0;
    for (long j = 0; j < N + 2 * h; ++j) {
        const double v = padded[static_cast<std::size_t>(j)];
        while (tail > head && padded[static_cast<std::size_t>(queue[tail - 1])] >= v) --tail;
        queue[tail++] = j;
        // The window moves one step at a time, so at most one position can expire per step.
        if (queue[head] <= j - (2 * h + 1)) ++head;
        // Once 2h + 1 entries have been seen, the window is centred on sample j - 2h.
        if (j >= 2 * h) mins[static_cast<std::size_t>(j - 2 * h)] = padded[static_cast<std::size_t>(queue[head])];
    }

    // Box average over the same half-width, by prefix sums.
    std::vector<double> prefix(static_cast<std::size_t>(N + 2 * h + 1), 0.0);
    for (long j = 0; j < N + 2 * h; ++j) {
        const long src = j - h;
        double v = 0.0;
        if (circular) v = mins[wrap(src)];
        else if (src >= 0 && src < N) v = mins[static_cast<std::size_t>(src)];
        // prefix[k] is the sum of the first k padded entries, so any window's sum takes one
        // subtraction.
        prefix[static_cast<std::size_t>(j + 1)] = prefix[static_cast<std::size_t>(j)] + v;
    }
    for (long i = 0; i < N; ++i) {
        // At the ends of a one-shot the window is cut short and divided by its real width.
        // Averaging in the zeros from outside would turn the edges down for no reason.
        const long lo = circular ? i - h : std::max(0L, i - h);
        const long hi = circular ? i + h : std::min(N - 1, i + h);
        // Sample lo sits at padded entry lo + h, and the upper prefix goes one past hi so that hi
        // is included.
        const double sum = prefix[static_cast<std::size_t>(hi + h + 1)] - prefix[static_cast<std::size_t>(lo + h)];
        x[static_cast<std::size_t>(i)] *= sum / static_cast<double>(hi - lo + 1);
    }
}

std::string read_file(const std::filesystem::path& p, const std::string& label) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw RecipeError(label + ": cannot open the recipe file");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes little-endian fields at a fixed position (the WAV header has a fixed layout).
class ByteWriter {
public:
    // The buffer must already have its full size: the writer overwrites bytes in order and neither
    // grows it nor checks for its end.
    explicit ByteWriter(std::vector<std::uint8_t>& b) : b_(b) {}
    void u16(std::uint16_t v) {
        b_[pos_++] = static_cast<std::uint8_t>(v & 0xFF);
        b_[pos_++] = static_cast<std::uint8_t>(v >> 8);
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b_[pos_++] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    // Taking an array of five chars makes any literal that isn't four characters long a compile
    // error. The terminating zero isn't written.
    void tag(const char (&t)[5]) {
        for (int i = 0; i < 4; ++i) b_[pos_++] = static_cast<std::uint8_t>(t[i]);
    }

private:
    std::vector<std::uint8_t>& b_;
    std::size_t pos_ = 0;
};

}  // namespace

// Before the first point and after the last, the end values are held. A curve without points gives
// 0.
double Curve::at(double t) const {
    if (points.empty()) return 0.0;
    if (t <= points.front().first) return points.front().second;
    if (t >= points.back().first) return points.back().second;
    // Finds the first point later than t. The returns above leave t strictly between the first and
    // last times, so this point and the one before it both exist.
    auto it = std::upper_bound(points.begin(), points.end(), t,
                               [](double v, const std::pair<double, double>& p) { return v < p.first; });
    const auto& [t1, v1] = *it;
    const auto& [t0, v0] = *(it - 1);
    const double u = (t - t0) / (t1 - t0);
    // Between two positive values the curve moves by equal ratios: halfway from 100 to 400 it is
    // 200, not 250, so pitch sweeps sound even. A ratio needs positive values, so otherwise it
    // falls back to a straight line.
    if (v0 <= 0 || v1 <= 0) return v0 + (v1 - v0) * u;
    return v0 * std::pow(v1 / v0, u);
}

std::vector<Recipe> parse_recipes(const json& doc, const std::string& file) {
    if (!doc.is_object() || !doc.contains("sounds") || !doc["sounds"].is_object())
        throw RecipeError(file + ": expected an object with a \"sounds\" object of recipes by name");
    for (const auto& [key, value] : doc.items())
        if (key != "sounds" && key != "note")
            throw RecipeError(file + ": unknown top-level field \"" + key + "\"");
    std::vector<Recipe> out;
    // The json object keeps its keys sorted, so recipes come out in name order. The first bad one
    // ends the parse.
    for (const auto& [name, j] : doc["sounds"].items()) out.push_back(parse_recipe(file, name, j));
    if (out.empty()) throw RecipeError(file + ": no recipes in \"sounds\"");
    return out;
}

std::vector<Recipe> load_recipes(const std::filesystem::path& file) {
    const std::string label = file.string();
    const std::string text = read_file(file, label);
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // Drops the library's bracketed exception name and number from the front of the message
        // and keeps the readable part.
        const auto cut = what.find("] ");
        if (cut != std::string::npos) what = what.substr(cut + 2);
        throw RecipeError(label + ": not valid JSON: " + what);
    }
    return parse_recipes(doc, label);
}

// The file name is used only in the error for a silent result. Samples come back within the
// ceiling on both sides, and their number depends on the length alone, not on the crossfade.
std::vector<float> render(const Recipe& r, const std::string& file) {
    const auto n = static_cast<std::size_t>(std::lround(r.length * kSampleRate));
    // Extra samples rendered past the loop point. For a one-shot this is 0, so mix is exactly n
    // long.
    const auto xf = r.loop ? static_cast<std::size_t>(std::lround(r.crossfade * kSampleRate)) : 0;
    std::vector<double> mix(n + xf, 0.0);

    // Each layer gets its own seed so that two noise layers don't play the same noise. Counting
    // from 1 keeps the first layer's seed different from the recipe's. Moving a layer in the list
    // changes its random choices.
    for (std::size_t i = 0; i < r.layers.size(); ++i)
        render_layer(r.layers[i], r.seed ^ (0xA24BAED4963EE407ull * (i + 1)), mix);
    apply_filters(r.filters, mix);
    if (r.echo) apply_echo(*r.echo, mix);

    std::vector<double> x(n);
    if (r.loop) {
        // The tail rendered past the loop point is blended into the head, so the last sample
        // runs straight on into the first. Equal-power, as the beds are noise-like.
        std::copy(mix.begin(), mix.begin() + static_cast<long>(n), x.begin());
        for (std::size_t i = 0; i < xf; ++i) {
            // The half-sample offset makes the two fades mirror images. In the middle both gains
            // are about 0.707, and their squares always add up to 1.
            const double u = (static_cast<double>(i) + 0.5) / static_cast<double>(xf);
            x[i] = mix[i] * std::sin(0.5 * kPi * u) + mix[n + i] * std::cos(0.5 * kPi * u);
        }
    } else {
        x.assign(mix.begin(), mix.end());
        const auto f = static_cast<std::size_t>(std::lround(r.fade * kSampleRate));
        // One gain serves both ends. At i = 0 it is 0, so the first and last samples are exactly
        // silent and the sound neither starts nor stops with a click.
        for (std::size_t i = 0; i < f && i < n; ++i) {
            const double g = 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(f));
            x[i] *= g;
            x[n - 1 - i] *= g;
        }
    }

    double peak = 0.0, sum = 0.0;
    for (double s : x) {
        peak = std::max(peak, std::fabs(s));
        sum += s * s;
    }
    const double rms = std::sqrt(sum / static_cast<double>(std::max<std::size_t>(n, 1)));
    // Written as a negated comparison so that NaN is caught as well. It also keeps the divisions
    // by rms and peak below away from zero.
    if (!(rms > 1e-9) || !std::isfinite(rms))
        throw RecipeError(file + ": recipe \"" + r.name + "\": renders silence");

    const double ceiling = db_to_gain(kCeilingDb);
    // The first gain brings the average level to the recipe's target. The second is the most that
    // leaves the peak kMaxLimitingDb above the ceiling. Taking the smaller bounds how hard the
    // limiter must work, so a spiky sound can end up quieter than its target.
    const double gain = std::min(db_to_gain(r.level_db) / rms, ceiling * db_to_gain(kMaxLimitingDb) / peak);
    for (double& s : x) s *= gain;
    limit(x, ceiling, r.loop);

    std::vector<float> out(n);
    // The limiter's sums carry rounding error, so a peak could end up a hair over the ceiling.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(std::clamp(x[i], -ceiling, ceiling));
    return out;
}

std::vector<std::int16_t> to_pcm16(const std::vector<float>& samples) {
    std::vector<std::int16_t> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Scaling by 32767 on both sides keeps the wave symmetric: 1.0 gives 32767 and -1.0 gives
        // -32767, so -32768 isn't used.
        const double v = std::clamp(static_cast<double>(samples[i]), -1.0, 1.0) * 32767.0;
        pcm[i] = static_cast<std::int16_t>(std::lround(v));
    }
    return pcm;
}

// Lays out a 44-byte header followed by the samples. The buffer is sized for exactly the fields
// written below, so adding one means changing that size and the RIFF length too.
std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& pcm, int sample_rate) {
    const auto data_bytes = static_cast<std::uint32_t>(pcm.size() * 2);
    std::vector<std::uint8_t> b(44 + static_cast<std::size_t>(data_bytes));
    ByteWriter w(b);
    w.tag("RIFF");
    // This length leaves out the first 8 bytes, the tag and the length itself: 44 - 8 = 36 plus
    // the samples.
    w.u32(36 + data_bytes);
    w.tag("WAVE");
    w.tag("fmt ");
    w.u32(16);
    w.u16(1);  // PCM
    w.u16(1);  // mono
    w.u32(static_cast<std::uint32_t>(sample_rate));
    w.u32(static_cast<std::uint32_t>(sample_rate) * 2);  // bytes per second
    w.u16(2);                                            // bytes per frame
    w.u16(16);
    w.tag("data");
    w.u32(data_bytes);
    // The cast keeps the two's complement bits, so -1 is written as FF FF.
    for (std::int16_t s : pcm) w.u16(static_cast<std::uint16_t>(s));
    return b;
}

// Expects the program's name as args[0]. Returns 2 for wrong usage or a bad recipe, 1 when the
// output can't be written and 0 on success.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 3) {
        err << "usage: synth RECIPES.json OUTDIR\n";
        return 2;
    }
    const std::filesystem::path recipes_path = args[1], outdir = args[2];
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    try {
        // Everything is rendered before anything is written, so a bad recipe leaves the old
        // sounds in place rather than half a new set.
        for (const Recipe& r : load_recipes(recipes_path))
            files.emplace_back(r.name, encode_wav(to_pcm16(render(r, recipes_path.string()))));
    } catch (const RecipeError& e) {
        err << e.what() << "\n";
        return 2;
    }
    std::error_code ec;
    // A directory that already exists isn't an error.
    std::filesystem::create_directories(outdir, ec);
    if (ec) {
        err << outdir.string() << ": cannot create the directory: " << ec.message() << "\n";
        return 1;
    }
    for (const auto& [name, bytes] : files) {
        const auto path = outdir / (name + ".wav");
        // Each sound is written under a temporary name and then renamed over the old one, so a
        // failed write leaves the previous WAV in place. Sounds renamed before a failure stay
        // replaced.
        const auto tmp = outdir / (name + ".wav.tmp");
        {
            // The inner block closes the stream before the rename, so buffered bytes have been
            // handed over by then.
            std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!f) {
                err << tmp.string() << ": cannot write\n";
                return 1;
            }
        }
        std::filesystem::rename(tmp, path, ec);
        if (ec) {
            err << path.string() << ": cannot write: " << ec.message() << "\n";
            return 1;
        }
    }
    out << "synth: wrote " << files.size() << " sounds to " << outdir.string() << "\n";
    return 0;
}

}  // namespace synth
