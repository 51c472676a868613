// The renderer's own cost of W1's draw, with no engine: the same window, clear, quads, colours,
// 16x16 texture and points, handed to SDL as directly as it takes them (all the quads in one
// SDL_RenderGeometry call, the rain in one SDL_RenderDrawPointsF), and only the update the
// pictures need (the trees' wiggle, the stars' fade, the rain's fall; no physics, the squirrels
// where they start). What W1 (b) costs above this is the engine's.
//   w1_floor        prints cpu_ms_per_frame and wall_ms_per_frame over frames 60-659, as w1 does
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// At 25.6 pixels to the unit the window shows 1280 / 25.6 = 50 units across and 28.125 up and
// down, so x runs from -25 to 25, the same span the stars and drops are drawn over.
constexpr int kWidth = 1280, kHeight = 720;
constexpr float kPixelsPerUnit = 25.6f;
constexpr double kDt = 1.0 / 60;
constexpr int kWarmUpFrames = 60, kTimedFrames = 600;
constexpr int kTrees = 50, kSegments = 20, kNuts = 200, kSquirrels = 20, kStars = 50, kRain = 2000;
constexpr float kTurn = 8, kWiggle = 1;  // degrees
constexpr float kRainTop = 10, kRainBottom = -7, kGravity = -9.8f;
constexpr int kTexturePixels = 16;
constexpr float kPi = 3.14159265358979f, kDegToRad = kPi / 180;

// The clock's zero point has no meaning here; use the result only as the difference of two
// readings of one clock.
double seconds(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Clamping comes before the rounding because a value beyond 255 would wrap round in a Uint8. For
// example 0.55 gives 140.25 and is stored as 140.
SDL_Color color(float r, float g, float b, float a = 1) {
    auto c = [](float v) { return Uint8(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return {c(r), c(g), c(b), c(a)};
}

struct Floor {
    std::minstd_rand rng{1};
    // The generator yields 1 to 2147483646, so the fraction lies between 0 and 1. The fixed seed
    // gives each run the same places, as long as the order of the calls stays the same.
    float uniform(float a, float b) { return a + (b - a) * float(double(rng()) / 2147483647.0); }

    std::vector<float> squirrelX;
    struct Star { float x, y, phase; };
    std::vector<Star> stars;
    struct Drop { float x, y, vy; };
    std::vector<Drop> rain;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    std::vector<SDL_FPoint> points;

    Floor() {
        // These 400 draws are thrown away. Without them the squirrels, stars and drops would take
        // different numbers from the ones W1 gives them.
        for (int i = 0; i < kNuts; ++i) uniform(0, 1), uniform(0, 1);  // the nuts' places, in the draw order
        for (int i = 0; i < kSquirrels; ++i) squirrelX.push_back(uniform(-24, 24));
        for (int i = 0; i < kStars; ++i) {
            // The order x, y, phase matters, as every call moves the shared generator on. The
            // separate declarators and the braces below both evaluate from left to right.
            float x = uniform(-25, 25), y = uniform(4, 10);
            stars.push_back({x, y, uniform(0, 4)});
        }
        for (int i = 0; i < kRain; ++i) {
            float x = uniform(-25, 25);
            rain.push_back({x, uniform(kRainBottom, kRainTop), 0});
        }
    }

    // World y points up and pixel y points down, hence the minus. (0, 0) lands at (640, 360), and
    // (-25, 10) at (0, 104).
    static SDL_FPoint toPixels(float x, float y) {
        return {kWidth / 2.0f + x * kPixelsPerUnit, kHeight / 2.0f - y * kPixelsPerUnit};
    }
    // A quad of w x h units whose local (0, 0) is at (x, y), turned by a radians, the texture
    // stretched over it; its corners at local (-w/2, y0) to (w/2, y0 + h).
    void quad(float x, float y, float a, float w, float h, float y0, SDL_Color c) {
        const float cs = std::cos(a), sn = std::sin(a);
        // Corners go top left, top right, bottom right, bottom left, and v is 0 at the top, so the
        // four arrays must keep the same order.
        const float lx[4] = {-w / 2, w / 2, w / 2, -w / 2}, ly[4] = {y0 + h, y0 + h, y0, y0};
        const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
        // Taken before the corners are added, because indices count from the start of the whole
        // list. The second quad has base 4 and adds 4, 5, 6 and 4, 6, 7, two triangles sharing a
        // diagonal.
        const int base = int(vertices.size());
        for (int k = 0; k < 4; ++k)
            vertices.push_back({toPixels(x + lx[k] * cs - ly[k] * sn, y + lx[k] * sn + ly[k] * cs), c, {u[k], v[k]}});
        for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(base + k);
    }

    // Stars and trees depend on f alone, but each call also moves the rain one step, so call it
    // once per frame, in order. Quads are drawn in the order they are added: stars at the back,
    // then trees, then squirrels.
    void frame(int f) {
        const float t = float(f * kDt);
        vertices.clear();
        indices.clear();
        for (const Star& s : stars) {
            // A triangle wave of four seconds: t + phase of 0 gives 0, 1 gives 0.5, 2 gives 1 and
            // 3 gives 0.5 again.
            const float opacity = 1 - std::fabs(std::fmod(t + s.phase, 4.0f) / 2 - 1);
            quad(s.x, s.y - 0.25f, 0, 0.5f, 0.5f, 0, color(1, 0.95f, 0.4f, opacity));
        }
        for (int i = 0; i < kTrees; ++i) {
            float x = -24.5f + float(i), y = -7, a = 0;
            for (int k = 0; k < kSegments; ++k) {
                float turn = (k % 2 ? -kTurn : kTurn) * kDegToRad;
                // Only the first segment wiggles, but a adds up along the chain, so the whole tree
                // leans with it. Leaving the wiggle out, a goes 8, 0, 8, 0 degrees.
                if (k == 0) turn += kWiggle * kDegToRad * std::sin(2 * t + float(i));
                a += turn;
                // Each segment is a tenth thinner than the one below until the floor of 0.2 takes
                // over: k = 15 is about 0.206 wide, and k = 16 would be 0.185 and gets 0.2.
                quad(x, y, a, std::max(0.2f, std::pow(0.9f, float(k))), 1, 0, color(0.45f, 0.3f, 0.15f));
                // Moves to the segment's tip, local (0, 1) turned by a, where the next one starts.
                // At 8 degrees that is about 0.139 left and 0.990 up.
                x -= std::sin(a);
                y += std::cos(a);
            }
        }
        for (float x : squirrelX) quad(x, -6.5f - 0.5f, 0, 1, 1, 0, color(0.8f, 0.45f, 0.15f));
        points.clear();
        for (Drop& d : rain) {
            // Speed changes before position, the same order as W1's rain. From rest at the top, a
            // drop passes the bottom on its 112th step.
            d.vy += kGravity * float(kDt);
            d.y += d.vy * float(kDt);
            if (d.y < kRainBottom) d = {uniform(-25, 25), kRainTop, 0};
            const SDL_FPoint p = toPixels(d.x, d.y);
            points.push_back({std::floor(p.x), std::floor(p.y)});
        }
    }
};

}  // namespace

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "w1_floor: %s\n", SDL_GetError());
        return 1;
    }
    // SDL reads this hint when it creates the renderer, so it has to be set first.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_Window* window = SDL_CreateWindow("W1 floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight,
                                          SDL_WINDOW_OPENGL);
    // No vsync flag is passed, so SDL is not asked to hold each present for the display's refresh.
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "w1_floor: cannot open a window: %s\n", SDL_GetError());
        return 1;
    }
    // Stripes of white and 0.85 grey, as W1's texture.
    std::vector<Uint32> stripes(kTexturePixels * kTexturePixels);
    for (int y = 0; y < kTexturePixels; ++y)
        for (int x = 0; x < kTexturePixels; ++x) stripes[size_t(y * kTexturePixels + x)] = y % 2 ? 0xffd9d9d9u : 0xffffffffu;
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                             kTexturePixels, kTexturePixels);
    // The last argument is the length of a row in bytes: 16 pixels of 4 bytes, 64.
    if (!texture || SDL_UpdateTexture(texture, nullptr, stripes.data(), kTexturePixels * 4) != 0) {
        std::fprintf(stderr, "w1_floor: cannot make the texture: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    // The stripes are opaque; the alpha that fades the stars comes from the vertex colours and is
    // blended through this mode.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);

    Floor floor;
    const SDL_Color sky = color(0.55f, 0.78f, 0.95f), drop = color(0.15f, 0.25f, 0.8f);
    double cpu0 = 0, wall0 = 0;
    for (int f = 0; f < kWarmUpFrames + kTimedFrames; ++f) {
        // Read before any work of frame 60, so exactly 600 whole frames lie between these readings
        // and the ones after the loop.
        if (f == kWarmUpFrames) {
            cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
            wall0 = seconds(CLOCK_MONOTONIC);
        }
        for (SDL_Event e; SDL_PollEvent(&e);) {}
        floor.frame(f);
        // Set again every frame, because the clear uses the current draw colour and the rain
        // leaves its own behind.
        SDL_SetRenderDrawColor(renderer, sky.r, sky.g, sky.b, 255);
        SDL_RenderClear(renderer);
        if (SDL_RenderGeometry(renderer, texture, floor.vertices.data(), int(floor.vertices.size()),
                               floor.indices.data(), int(floor.indices.size())) != 0) {
            std::fprintf(stderr, "w1_floor: cannot draw: %s\n", SDL_GetError());
            return 1;
        }
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, drop.r, drop.g, drop.b, 255);
        SDL_RenderDrawPointsF(renderer, floor.points.data(), int(floor.points.size()));
        SDL_RenderPresent(renderer);
    }
    // Both clocks are read before the renderer query and the printing, which therefore stay out of
    // the figures.
    const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0, wall = seconds(CLOCK_MONOTONIC) - wall0;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    // Seconds over 600 frames become milliseconds per frame: 1.2 s of CPU time prints as 2.0000.
    std::printf("mode=floor cpu_ms_per_frame=%.4f wall_ms_per_frame=%.4f renderer=%s\n", cpu / kTimedFrames * 1e3,
                wall / kTimedFrames * 1e3, info.name ? info.name : "?");
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
