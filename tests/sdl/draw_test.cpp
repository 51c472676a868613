// The real woodland drawn through the SDL canvas: what a frame's draw allocates once the picture
// has settled, in both seasons, on the software canvas and through GL off screen.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "platform/render.h"
#include "platform/runner.h"
#include "platform/sdl/sdl_canvas.h"
#include "support/world.h"

namespace {

// Allocations counted while `counting` is set: C++'s and SDL's own (SDL's renderer queue included).
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void note() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

SDL_malloc_func sdlMalloc;
SDL_calloc_func sdlCalloc;
SDL_realloc_func sdlRealloc;
SDL_free_func sdlFree;

void countSdlAllocations() {
    SDL_GetMemoryFunctions(&sdlMalloc, &sdlCalloc, &sdlRealloc, &sdlFree);
    SDL_SetMemoryFunctions([](size_t n) { note(); return sdlMalloc(n); },
                           [](size_t n, size_t size) { note(); return sdlCalloc(n, size); },
                           [](void* p, size_t n) { note(); return sdlRealloc(p, n); }, [](void* p) { sdlFree(p); });
}

}  // namespace

void* operator new(size_t n) {
    note();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Paired with the counting operator new above, which takes its memory from malloc.
void operator delete(void* p) noexcept { std::free(p); }  // NOLINT
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace wl::test {
namespace {

constexpr int kW = 1280, kH = 720;

// The scene a replay of bench/ builds, played through the scene's input.
struct Played {
    World w{kW, kH};
    Played(const std::string& replay, int frames) {
        std::ifstream in(std::string(WOODLAND_BENCH_REPLAYS) + "/" + replay);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<ReplayEvent> events = parseReplay(text.str(), replay);
        EXPECT_FALSE(events.empty() && replay != "empty.txt") << replay;
        size_t next = 0;
        for (int i = 0; i < frames; ++i) {
            applyReplay(events, next, w.scene().frameCount() + 1, w.scene().input(), w.scene().camera(),
                        [](int, int) { return true; });
            w.frame();
        }
    }
};

// Frames drawn one after another after a warm-up: how many of the draws allocated. A draw that
// rasterises a sprite seen for the first time (the stars when night falls) makes its raster, and
// is left out (counted in `firstSights`); so is nothing else. A buffer that grows to a new
// largest frame, or the texture the far part is first kept in, allocates once, which is not a
// frame's cost; one made anew allocates in every frame.
int drawsThatAllocate(World& w, sdl::SdlCanvas& canvas, int warm, int counted, int& firstSights) {
    for (int i = 0; i < warm; ++i) {
        w.frame();
        drawScene(w.scene(), canvas);
    }
    int allocating = 0;
    firstSights = 0;
    for (int i = 0; i < counted; ++i) {
        w.frame();
        const int rasters = canvas.rasterised();
        allocations = 0;
        counting = true;
        drawScene(w.scene(), canvas);
        counting = false;
        if (canvas.rasterised() != rasters) ++firstSights;
        else allocating += allocations > 0 ? 1 : 0;
    }
    return allocating;
}

struct SceneCase {
    const char* replay;
    int frames;
};

class SettledDraw : public ::testing::TestWithParam<SceneCase> {
protected:
    static void SetUpTestSuite() { countSdlAllocations(); }
};

// The scene played, then drawn on a canvas over the renderer.
void expectSettledDrawsAllocateNothing(SDL_Renderer* renderer) {
    Played s(SettledDraw::GetParam().replay, SettledDraw::GetParam().frames);
    sdl::SdlCanvas canvas(renderer, false);
    int firstSights = 0;
    EXPECT_LE(drawsThatAllocate(s.w, canvas, 120, 120, firstSights), 3);
    EXPECT_LT(firstSights, 10);
    canvas.releaseTextures();
}

TEST_P(SettledDraw, AllocatesNothingOnTheSoftwareCanvas) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    expectSettledDrawsAllocateNothing(renderer);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A GL renderer off screen, when the machine has one.
struct OffScreenGl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool gl = false;
    OffScreenGl() {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow("gl", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
        renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        SDL_RendererInfo info;
        gl = renderer && SDL_GetRendererInfo(renderer, &info) == 0 && !(info.flags & SDL_RENDERER_SOFTWARE);
    }
    ~OffScreenGl() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        SDL_ResetHint(SDL_HINT_RENDER_BATCHING);
    }
};

TEST_P(SettledDraw, AllocatesNothingThroughGl) {
    OffScreenGl gl;
    if (!gl.gl) GTEST_SKIP() << "no GL renderer off screen";
    expectSettledDrawsAllocateNothing(gl.renderer);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SettledDraw,
                         ::testing::Values(SceneCase{"empty.txt", 60}, SceneCase{"winter.txt", 2400},
                                           SceneCase{"nuts.txt", 3000}),
                         [](const auto& info) {
                             std::string n = info.param.replay;
                             return n.substr(0, n.find('.'));
                         });

// The far part kept as a picture and laid down again shows exactly what drawing it showed, and a
// view that moves has it drawn afresh.
TEST(KeptFarPart, LaidDownItShowsWhatDrawingItShowed) {
    OffScreenGl gl;
    if (!gl.gl) GTEST_SKIP() << "no GL renderer off screen";
    Played s("empty.txt", 60);
    sdl::SdlCanvas canvas(gl.renderer, false);
    ASSERT_TRUE(canvas.canKeep());
    std::vector<uint8_t> pictures[3];
    DrawStats stats[3];
    for (int i = 0; i < 3; ++i) {  // the same scene three times: drawn, kept, laid down
        stats[i] = drawScene(s.w.scene(), canvas);
        int w = 0, h = 0;
        std::string why;
        ASSERT_TRUE(canvas.readPixels(pictures[i], w, h, why)) << why;
    }
    EXPECT_EQ(stats[0].fill.kept, 0);
    EXPECT_EQ(stats[1].fill.kept, 1);
    EXPECT_EQ(stats[2].fill.kept, 1);
    EXPECT_LT(stats[2].fill.screens, stats[0].fill.screens - 0.5) << "the sky, hills, light and fog come in one copy";
    EXPECT_TRUE(pictures[1] == pictures[0]);
    EXPECT_TRUE(pictures[2] == pictures[0]);

    Object* cam = s.w.find("/Main Camera");
    ASSERT_NE(cam, nullptr);
    cam->setPosition({cam->position().x + 2, cam->position().y, cam->position().z});
    EXPECT_EQ(drawScene(s.w.scene(), canvas).fill.kept, 0) << "the view moved";
    canvas.releaseTextures();
}

}  // namespace
}  // namespace wl::test
