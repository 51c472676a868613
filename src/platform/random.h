#pragma once
#include <cstdint>
#include <random>

namespace wl {

// The one random source of the toy; seeded so that tests and replays repeat exactly.
class Random {
public:
    explicit Random(uint64_t seed = 1) : engine_(seed) {}
    void seed(uint64_t s) { engine_.seed(s); }
    // A real number in [a, b], both ends included.
    float range(float a, float b) {
        if (b <= a) return a;
        double u = double(engine_() >> 11) / double((uint64_t(1) << 53) - 1);  // [0, 1] inclusive
        return float(a + (b - a) * u);
    }
    // A whole number from a up to b, b left out.
    int range(int a, int b) {
        if (b <= a) return a;
        return a + int(engine_() % uint64_t(b - a));
    }
private:
    std::mt19937_64 engine_;
};

}  // namespace wl
