// A seeded monkey: writes a replay of what a small child does with the toy (taps, drags from the
// ground and from the trunks, swipes from the screen's edges, long holds, the erase key, and the
// window resized anywhere from 16x16 to 7680x4320), for the real program to play headless.
//   monkey SEED FRAMES > replay.txt
//   woodland --headless --frames FRAMES --replay replay.txt
// The same seed always gives the same replay, so whatever it finds can be played again.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

struct Monkey {
    std::mt19937_64 rng;
    FILE* out;
    long long frame = 1;

    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
    int between(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }
    bool chance(double p) { return uniform(0, 1) < p; }

    void at(const char* kind, double x, double y) { std::fprintf(out, "%lld %s %.4f %.4f\n", frame, kind, x, y); }

    // A finger put down at (x, y), moved to (tx, ty) over `frames` frames with a child's wobble, held
    // there for `hold` frames and lifted.
    void stroke(double x, double y, double tx, double ty, int frames, int hold) {
        at("down", x, y);
        for (int i = 1; i <= frames; ++i) {
            ++frame;
            double t = double(i) / frames;
            double wx = x + (tx - x) * t + uniform(-0.01, 0.01), wy = y + (ty - y) * t + uniform(-0.01, 0.01);
            at("move", std::clamp(wx, -0.2, 1.2), std::clamp(wy, -0.2, 1.2));
        }
        frame += hold;
        at("up", tx, ty);
    }

    void gesture() {
        switch (between(0, 99) / 10) {
            case 0: case 1: case 2: {  // a tap, anywhere, sometimes on the very edge
                double x = chance(0.1) ? between(0, 1) : uniform(0, 1), y = uniform(0, 1);
                stroke(x, y, x, y, 0, between(0, 12));
                break;
            }
            case 3: case 4: {  // a drag up from the ground (viewport y runs up from the bottom), where trees grow
                double x = uniform(0, 1), y = uniform(0.0, 0.2);
                stroke(x, y, x + uniform(-0.2, 0.2), uniform(0.3, 1.0), between(3, 60), between(0, 30));
                break;
            }
            case 5: {  // a drag from a trunk or branch, low to the middle of the view
                double x = uniform(0.1, 0.9), y = uniform(0.15, 0.6);
                stroke(x, y, uniform(-0.1, 1.1), uniform(-0.1, 1.1), between(3, 90), between(0, 20));
                break;
            }
            case 6: {  // a swipe from one edge of the screen towards the other
                bool left = chance(0.5);
                double y = uniform(0.1, 0.9);
                stroke(left ? 0.01 : 0.99, y, left ? uniform(0.4, 1.1) : uniform(-0.1, 0.6), y + uniform(-0.1, 0.1),
                       between(2, 40), 0);
                break;
            }
            case 7: {  // a long hold, sometimes very long
                double x = uniform(0, 1), y = uniform(0, 1);
                stroke(x, y, x, y, 0, chance(0.2) ? between(300, 1200) : between(40, 300));
                break;
            }
            case 8: {  // the erase key, pressed briefly or held
                std::fprintf(out, "%lld key D down\n", frame);
                frame += between(1, 120);
                std::fprintf(out, "%lld key D up\n", frame);
                break;
            }
            default: {  // the window resized, from a postage stamp to an 8K screen
                int w, h;
                if (chance(0.2)) { w = 16; h = 16; }
                else if (chance(0.2)) { w = 7680; h = 4320; }
                else { w = between(16, 7680); h = between(16, 4320); }
                std::fprintf(out, "%lld resize %d %d\n", frame, w, h);
                break;
            }
        }
        frame += between(1, 90);  // a pause before the next thing
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: monkey SEED FRAMES > replay.txt\n");
        return 2;
    }
    char* end = nullptr;
    unsigned long long seed = std::strtoull(argv[1], &end, 10);
    long long frames = std::strtoll(argv[2], nullptr, 10);
    if (*end || frames <= 0) {
        std::fprintf(stderr, "monkey: expected a whole-number seed and a positive number of frames\n");
        return 2;
    }
    Monkey m{std::mt19937_64(seed), stdout};
    while (m.frame < frames) m.gesture();
    return 0;
}
