// Frame cost of the woodland, headless: simulation only, and with the software renderer.
#include <benchmark/benchmark.h>


#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/layers.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/resources.h"
#include "platform/runner.h"
#include "platform/waits.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sdl/sdl_canvas.h"
#include "support/world.h"
#include "time/HourControl.h"
#include "time/SeasonControl.h"
#include "time/StarControl.h"

using namespace wl;
using wl::test::World;

namespace {

// Grows trees by scripted drags until the woodland holds at least `segments` branch pieces.
void growSegments(World& w, int segments) {
    w.frame();
    int drag = 0;
    while (w.scene().countActiveByTag("tree") < segments) {
        float x = -15.0f + float((drag * 7) % 31);
        float lean = float(drag % 5) * 0.15f - 0.3f;
        std::vector<Vec2> path{{x, -8.0f}};
        for (int i = 1; i <= 11; ++i) path.push_back({x + lean * float(i), -8.0f + 1.3f * float(i)});
        w.dragWorld(path);
        ++drag;
    }
}

// Plain objects, the platform's own cost: a sprite each, every tenth with a static collider.
void BM_FramePlainObjects(benchmark::State& state) {
    World w;
    for (int i = 0; i < state.range(0); ++i) {
        Object& o = w.scene().create("thing");
        o.setPosition({float(i % 100) * 0.4f - 20, float(i / 100) * 0.1f - 5, 0});
        if (i % 10 == 0) o.addCollider().size = {0.3f, 0.3f};
    }
    w.frames(3);
    for (auto _ : state) w.frame();
    state.counters["objects"] = double(w.scene().objectCount());
}
BENCHMARK(BM_FramePlainObjects)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A sprite that fades out and in for ever, written with awaited fades or as the same loop inline:
// the cost of a routine awaiting a routine against a flat one.
class Blinker : public Behaviour {
public:
    const char* className() const override { return "Blinker"; }
    bool nested = true;
    void start() override { startRoutine("Blink", nested ? Blink() : BlinkFlat()); }
    Routine Blink() {
        Sprite& sr = *object().sprite();
        for (;;) {
            co_await fadeOpacity(sr, 0, 2);
            co_await fadeOpacity(sr, 1, 2);
        }
    }
    Routine BlinkFlat() {
        Sprite& sr = *object().sprite();
        for (;;) {
            for (float to : {0.0f, 1.0f}) {
                while (sr.color.a != to) {
                    sr.color.a = moveTowards(sr.color.a, to, 2 * scene().deltaTime());
                    co_await nextFrame();
                }
            }
        }
    }
};

void BM_FrameWithFadingSprites(benchmark::State& state) {
    World w;
    for (int i = 0; i < 1000; ++i) {
        Object& o = w.scene().create("blinker");
        o.setPosition({float(i % 100) * 0.4f - 20, float(i / 100) * 0.1f - 5, 0});
        o.addSprite();
        auto b = std::make_unique<Blinker>();
        b->nested = state.range(0) != 0;
        o.addBehaviour(std::move(b));
    }
    w.frames(3);
    for (auto _ : state) w.frame();
}
BENCHMARK(BM_FrameWithFadingSprites)->ArgName("awaited")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FrameWithSegments(benchmark::State& state) {
    World w;
    growSegments(w, int(state.range(0)));
    w.frames(60);
    for (auto _ : state) w.frame();
    state.counters["segments"] = w.scene().countActiveByTag("tree");
    state.counters["objects"] = double(w.scene().objectCount());
}
BENCHMARK(BM_FrameWithSegments)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same, with one whole tree turning a degree back and forth every frame (as the axe makes a
// tree wiggle): its colliders follow it, the rest stand still.
void BM_FrameWithAWigglingTree(benchmark::State& state) {
    World w;
    growSegments(w, int(state.range(0)));
    w.frames(60);
    Object* trunk = w.named("tree").front();
    Vec3 rest = trunk->localEuler();
    int i = 0;
    for (auto _ : state) {
        trunk->setLocalEuler({rest.x, rest.y, rest.z + float(i++ % 2)});
        w.frame();
    }
    int moving = 0;
    std::vector<Object*> stack{trunk};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        moving += o->collider() ? 1 : 0;
        for (Object* c : o->children()) stack.push_back(c);
    }
    state.counters["segments"] = w.scene().countActiveByTag("tree");
    state.counters["moving colliders"] = moving;
}
BENCHMARK(BM_FrameWithAWigglingTree)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

constexpr int kSettleSeconds = 60;  // at most, for a heap of nuts to come to rest

// A woodland of trunks with level branches (solid, so nuts can rest on them), grown by drags until
// it holds at least `segments` branch pieces, then `nuts` dropped over it and left to settle.
void growWoodlandWithNuts(World& w, int segments, int nuts) {
    w.frame();
    int tree = 0;
    while (w.scene().countActiveByTag("tree") < segments) {
        float x = -22.0f + float((tree * 7) % 45);
        std::vector<Vec2> trunk{{x, -8.0f}};
        for (int i = 1; i <= 7; ++i) trunk.push_back({x, -8.0f + 1.6f * float(i)});
        w.dragWorld(trunk);
        for (float y : {-3.0f, 0.5f}) {
            float side = (tree + int(y)) % 2 ? 1.0f : -1.0f;
            std::vector<Vec2> branch{{x, y}};
            for (int i = 1; i <= 4; ++i) branch.push_back({x + side * 1.1f * float(i), y + 0.15f * float(i)});
            w.dragWorld(branch);
        }
        ++tree;
    }
    // Nuts from the nut template, as a tapped leaf drops them.
    Random& rnd = w.scene().random();
    const Template& nut = *w.scene().resources().findTemplate("nut");
    for (int i = 0; i < nuts; ++i) w.scene().instantiate(nut, {rnd.range(-24.0f, 24.0f), rnd.range(2.0f, 9.0f), -6}, {0, 0, 0});
    // Down and at rest: squirrels come for nuts lying about and eat some, and every nut taken
    // from a heap stirs the rest, so the heap settles once they have had their fill.
    for (int second = 0; second < kSettleSeconds; ++second) {
        w.runFor(1);
        int awake = 0;
        for (Object* n : w.scene().findActiveByTag("nut")) awake += w.scene().physics().awake(*n) ? 1 : 0;
        if (second >= 6 && awake * 20 <= w.scene().countActiveByTag("nut")) break;
    }
}

// The simulation frame of a woodland late in play: segments standing, nuts resting on branches and ground.
void BM_FrameWithSegmentsAndRestingNuts(benchmark::State& state) {
    World w;
    growWoodlandWithNuts(w, int(state.range(0)), int(state.range(1)));
    int onBranches = 0;
    for (Object* n : w.scene().findActiveByTag("nut")) onBranches += n->position().y > -6.5f ? 1 : 0;
    for (auto _ : state) w.frame();
    int awake = 0;
    for (Object* n : w.scene().findActiveByTag("nut")) awake += w.scene().physics().awake(*n) ? 1 : 0;
    state.counters["segments"] = w.scene().countActiveByTag("tree");
    state.counters["nuts"] = w.scene().countActiveByTag("nut");
    state.counters["nuts awake"] = awake;
    state.counters["nuts on branches"] = onBranches;
    state.counters["bodies"] = double(w.scene().physics().bodyCount());
}
BENCHMARK(BM_FrameWithSegmentsAndRestingNuts)
    ->ArgNames({"segments", "nuts"})
    ->Args({1000, 200})
    ->Args({10000, 200})
    ->Args({1000, 1000})
    ->Args({10000, 1000})
    ->Unit(benchmark::kMicrosecond);

// The app opened as asked, or the benchmark skipped with the reason.
bool opened(sdl::App& app, const sdl::AppOptions& options, benchmark::State& state) {
    std::string why;
    if (app.open(options, why)) return true;
    state.SkipWithError(why.c_str());
    return false;
}

// Simulation plus drawing with SDL's software renderer at 1280x720.
void BM_FrameDrawnWithSegments(benchmark::State& state) {
    sdl::App app;
    if (!opened(app, {true, 1280, 720, false, false}, state)) return;
    {
        World w;
        growSegments(w, int(state.range(0)));
        w.frames(60);
        drawScene(w.scene(), app.canvas());
        for (auto _ : state) {
            w.frame();
            drawScene(w.scene(), app.canvas());
        }
        state.counters["segments"] = w.scene().countActiveByTag("tree");
        app.canvas().releaseTextures();
    }
}
BENCHMARK(BM_FrameDrawnWithSegments)->Arg(1000)->Unit(benchmark::kMillisecond);

// The draw alone, on the software canvas that makes headless screenshots: the woodland is
// grown and settled first, then only drawScene is timed (the picture does not change).
void BM_DrawSegments(benchmark::State& state) {
    sdl::App app;
    if (!opened(app, {true, int(state.range(1)), int(state.range(2)), false, false}, state)) return;
    {
        World w;
        growSegments(w, int(state.range(0)));
        w.frames(60);
        DrawStats stats = drawScene(w.scene(), app.canvas());
        for (auto _ : state) benchmark::DoNotOptimize(drawScene(w.scene(), app.canvas()));
        state.counters["segments"] = w.scene().countActiveByTag("tree");
        state.counters["sprites drawn"] = stats.sprites;
        app.canvas().releaseTextures();
    }
}
BENCHMARK(BM_DrawSegments)->Args({1000, 1280, 720})->Args({1000, 2400, 1080})->Args({0, 1280, 720})
    ->Unit(benchmark::kMillisecond);

// Night: fifty stars lit, three of them shooting with their trails.
void BM_FrameAtNightWithShootingStars(benchmark::State& state) {
    World w;
    w.frames(2401 + 200);
    int shot = 0;
    for (Object* s : w.named("star(Clone)")) {
        if (shot == 3) break;
        if (s->position().x > 10 && s->position().x < 16) {
            s->behaviour<StarControl>()->Click();
            ++shot;
        }
    }
    w.frames(30);
    state.counters["stars"] = double(w.named("star(Clone)").size());
    state.counters["shooting"] = shot;
    // Ten seconds of frames: the night lasts twenty, so the stars and trails stay throughout.
    for (auto _ : state) w.frame();
}
BENCHMARK(BM_FrameAtNightWithShootingStars)->Iterations(600)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The simulation frame with a meadow full of snowballs of mixed sizes rolling into each other:
// every half second each gets a new sideways push, so they keep rolling, colliding and stacking
// instead of falling asleep; "balls" at the end counts those still there (none should be lost). With "thrown", a ball is flung at 18 units a second (just short of
// breaking) every five frames, so that the sweep for fast bullets runs in most steps.
void BM_FrameWithRollingSnowballs(benchmark::State& state) {
    World w;
    w.frame();
    w.season() = Season::Winter;
    const Template& t = *w.scene().resources().findTemplate("snowball");
    Random& rnd = w.scene().random();
    std::vector<ObjectRef> balls;
    for (int i = 0; i < state.range(0); ++i) {
        // Rows over the meadow between the pond and the woodland's right edge, apart so that no
        // two start inside each other, and falling together so that none lands hard enough to break.
        Object& b = w.scene().instantiate(t, {-14.0f + 1.7f * float(i % 22), -5.5f + 1.7f * float(i / 22), -7},
                                          {0, 0, 0});
        float s = rnd.range(0.6f, 1.6f);
        b.setLocalScale({s, s, s});
        balls.push_back(&b);
    }
    w.runFor(3);
    const bool thrown = state.range(1) != 0;
    uint64_t frame = 0;
    for (auto _ : state) {
        if (frame % 30 == 0) {
            // Leaning back towards the middle of the meadow, so that none rolls off its end.
            for (ObjectRef& b : balls)
                if (b) b->body()->velocity.x = rnd.range(-5.0f, 5.0f) + 0.3f * (5 - b->position().x);
        }
        if (thrown && frame % 5 == 0) {
            ObjectRef& b = balls[size_t(rnd.range(0.0f, float(balls.size() - 1)))];
            float a = rnd.range(20.0f, 160.0f) * kDegToRad;
            if (b) b->body()->velocity = Vec2{std::cos(a), std::sin(a)} * 18;
        }
        w.frame();
        ++frame;
    }
    int alive = 0, awake = 0;
    for (ObjectRef& b : balls) {
        alive += b ? 1 : 0;
        awake += b && w.scene().physics().awake(*b.get()) ? 1 : 0;
    }
    state.counters["balls"] = alive;
    state.counters["awake"] = awake;
}
BENCHMARK(BM_FrameWithRollingSnowballs)
    ->ArgNames({"balls", "thrown"})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_FrameAtDay(benchmark::State& state) {
    World w;
    w.frames(60);
    for (auto _ : state) w.frame();
}
BENCHMARK(BM_FrameAtDay)->Unit(benchmark::kMicrosecond);

// The view at the pond with a finger held in the waterfall: every drop tests for the finger each
// frame and many bounce off it.
void BM_FrameAtThePondWithAFingerInTheWaterfall(benchmark::State& state) {
    World w;
    wl::Object* cam = w.find("/Main Camera");
    cam->setPosition({-25 + 10 * 1280.0f / 720.0f, 0, cam->position().z});
    w.frames(90);
    w.scene().input().queuePointer({wl::RawPointer::Down, w.scene().camera().worldToScreen({-19, -3.5f})});
    w.frames(60);
    for (auto _ : state) w.frame();
}
BENCHMARK(BM_FrameAtThePondWithAFingerInTheWaterfall)->Unit(benchmark::kMicrosecond);
// A woodland full of life: segments, nuts under physics, and animals of every kind, squirrels
// among them walking to nuts and eating them.
Object& cloneOf(World& w, const char* name, Vec3 at) {
    return w.scene().instantiate(*w.scene().resources().findTemplate(name), at, {0, 0, 0});
}

// An animal on a segment as the arrival places one.
void placeOn(World& w, const char* name, Object& piece, float z) {
    Object& holder = *piece.parent();
    holder.setName("TREE");
    Object& a = w.scene().instantiate(*w.scene().resources().findTemplate(name));
    a.setParent(&holder, true);
    a.setLocalPosition({0, piece.localScale().y * 0.5f, z});
    a.setLocalEuler({0, 0, piece.euler().z < 180 ? -90.0f : 90.0f});
}

// Animals: two in five squirrels, the rest koalas, sloths and owls in turn.
void BM_WoodlandWithAnimals(benchmark::State& state) {
    const int segments = int(state.range(0)), nuts = int(state.range(1)), animals = int(state.range(2));
    World w;
    growSegments(w, segments);
    Random& rnd = w.scene().random();
    for (int i = 0; i < nuts; ++i) {
        Object& n = cloneOf(w, "nut", {rnd.range(-24.0f, 24.0f), rnd.range(5.0f, 10.0f), 0});
        n.setLocalScale({0.6f, 0.6f, 1});
    }
    auto pieces = w.scene().findActiveByTag("tree");
    w.hour() = Hour::Night;
    for (int i = 0; i < animals; ++i) {
        Object& piece = *pieces[size_t(rnd.range(0, int(pieces.size())))];
        switch (i % 5) {
            case 0: case 1: cloneOf(w, "squirrel", {rnd.range(-24.0f, 24.0f), -7.5f, -6}); break;
            case 2: placeOn(w, "koala", piece, 1); break;
            case 3: placeOn(w, "sloth", piece, -1); break;
            case 4: cloneOf(w, "owl", {rnd.range(-17.0f, 17.0f), 11, -6}); break;
        }
    }
    w.frames(60);
    for (auto _ : state) w.frame();
    state.counters["segments"] = w.scene().countActiveByTag("tree");
    state.counters["nuts"] = w.scene().countActiveByTag("nut");
    state.counters["animals"] = w.scene().countActiveByTag("squirrel") + w.scene().countActiveByTag("koala") +
                                w.scene().countActiveByTag("sloth") + w.scene().countActiveByTag("owl");
    state.counters["objects"] = double(w.scene().objectCount());
}
BENCHMARK(BM_WoodlandWithAnimals)->Args({1000, 200, 50})->Args({10000, 1000, 200})->Args({10000, 1000, 0})->Args({10000, 0, 200})->Unit(benchmark::kMicrosecond);
// A 1280x720 window for the window benchmarks; false, with the benchmark skipped, where there is
// no display to open it on.
bool openedWindow(sdl::App& app, benchmark::State& state) {
    if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
        state.SkipWithError("no display");
        return false;
    }
    return opened(app, {false, 1280, 720, false, false}, state);
}

// The real toy in a window (under Xvfb with software GL where there is no GPU): a frame of
// simulation, the draw and the present, as the player sees it. CPU is the whole process's, the
// GL driver's threads included. Skipped without a display.
void BM_WindowFrameWithSegments(benchmark::State& state) {
    sdl::App app;
    if (!openedWindow(app, state)) return;
    {
        World w;
        w.scene().camera().setScreenSize(app.canvas().width(), app.canvas().height());
        growSegments(w, int(state.range(0)));
        w.frames(60);
        Input input;
        for (int i = 0; i < 30; ++i) {  // every sprite in view rasterised before the timing
            app.pumpEvents(input);
            w.frame();
            drawScene(w.scene(), app.canvas());
        }
        for (auto _ : state) {
            app.pumpEvents(input);
            w.frame();
            drawScene(w.scene(), app.canvas());
        }
        state.counters["segments"] = w.scene().countActiveByTag("tree");
        state.counters["batches"] = app.canvas().batches();
        state.counters["texel for pixel"] = app.canvas().unfiltered();
        state.counters["quads"] = app.canvas().drawn();
        state.counters["screens covered"] = app.canvas().covered() / (1280.0 * 720.0);
        state.counters["screens of quads"] = drawScene(w.scene(), app.canvas()).fill.screens;
        app.canvas().releaseTextures();
    }
}
BENCHMARK(BM_WindowFrameWithSegments)->Arg(0)->Arg(1000)->Iterations(300)->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The window's own floor, beside BM_WindowFrameWithSegments: a frame cleared to the sky's colour
// and shown, with nothing drawn. What the toy's frame costs above this is its drawing.
void BM_WindowFrameNothingDrawn(benchmark::State& state) {
    sdl::App app;
    if (!openedWindow(app, state)) return;
    Input input;
    const Color sky{0.557f, 0.824f, 0.957f, 1};
    for (auto _ : state) {
        app.pumpEvents(input);
        app.canvas().begin(sky);
        app.canvas().end();
    }
}
BENCHMARK(BM_WindowFrameNothingDrawn)->Iterations(300)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The scenes that bench/replays build, played headless through the scene's input.
void playReplay(World& w, const std::string& name, int frames) {
    std::ifstream in(std::string(WOODLAND_BENCH_REPLAYS) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<ReplayEvent> events = parseReplay(text.str(), name);
    size_t next = 0;
    for (int i = 0; i < frames; ++i) {
        applyReplay(events, next, w.scene().frameCount() + 1, w.scene().input(), w.scene().camera(),
                    [](int, int) { return true; });
        w.frame();
    }
}

// The draw with everything but the pixels: what the canvas knows of the sprites is asked of the
// real one, and nothing is handed on.
struct PreparationOnly : Canvas {
    const Canvas& real;
    explicit PreparationOnly(const Canvas& c) : real(c) {}
    int width() const override { return real.width(); }
    int height() const override { return real.height(); }
    void begin(Color, const Rect&) override {}
    void draw(const SpriteAsset&, float, const Quad&, Color) override {}
    void drawPoints(const Vec2*, int, Color) override {}
    void end() override {}
    bool screenshot(const std::string&, std::string&) override { return false; }
    Coverage coverage(const SpriteAsset& sprite, float ppu) const override { return real.coverage(sprite, ppu); }
};

// What a frame of each scene fills at 1280x720, in screens: drawn (clipped to the screen and to
// what covers it), the share of that over wholly transparent texels, and what is left out behind
// nearer opaque pictures (without that, it would be drawn too). Timed: the draw's preparation,
// gathering, sorting and placing everything in view, with no pixels drawn.
void BM_SceneFill(benchmark::State& state, const char* replay, int frames) {
    sdl::App app;
    if (!opened(app, {true, 1280, 720, false, false}, state)) return;
    {
        World w;
        playReplay(w, replay, frames);
        const DrawStats drawn = drawScene(w.scene(), app.canvas());  // rasterises what is in view
        PreparationOnly preparation(app.canvas());
        for (auto _ : state) benchmark::DoNotOptimize(drawScene(w.scene(), preparation));
        state.counters["screens"] = drawn.fill.screens;
        state.counters["transparent share"] = drawn.fill.screens > 0 ? drawn.fill.transparent / drawn.fill.screens : 0;
        state.counters["left out"] = drawn.fill.hidden;
        state.counters["segments"] = w.scene().countActiveByTag("tree");
        state.counters["nuts"] = w.scene().countActiveByTag("nut");
        state.counters["piles"] = double(w.named("snowpile").size());
        state.counters["snowballs"] = double(w.named("snowball").size());
        app.canvas().releaseTextures();
    }
}
BENCHMARK_CAPTURE(BM_SceneFill, empty, "empty.txt", 600)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SceneFill, twenty_trees, "twenty_trees.txt", 600)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SceneFill, thousand_segments, "thousand_segments.txt", 1800)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SceneFill, winter, "winter.txt", 2400)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SceneFill, nuts, "nuts.txt", 3000)->Unit(benchmark::kMicrosecond);

// The start's loading of the content: every template read and tried once, the scene read and built,
// each iteration from a fresh set of resources so that the files are read as at a start.
void BM_LoadWoodland(benchmark::State& state) {
    SilentAudio silent;
    Audio audio(silent);
    for (auto _ : state) {
        Resources resources(WOODLAND_TEST_ASSETS);
        Store store;
        BehaviourRegistry registry;
        registerBehaviours(registry);
        Scene scene(resources, audio, store);
        scene.camera().setScreenSize(1280, 720);
        loadScene(scene, registry);
        benchmark::DoNotOptimize(scene.objectCount());
    }
}
BENCHMARK(BM_LoadWoodland)->Unit(benchmark::kMillisecond);

// One clone of a template during play (a branch piece, a nut, a squirrel); the clone is destroyed
// and the frame that removes it run outside the timing.
void BM_CloneTemplate(benchmark::State& state, const char* name) {
    World w;
    w.frame();
    const Template& t = *w.scene().resources().findTemplate(name);
    for (auto _ : state) {
        Object& o = w.scene().instantiate(t, {0, 5, 0}, {0, 0, 0});
        state.PauseTiming();
        w.scene().destroy(o);
        w.frame();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_CloneTemplate, branch, "branch")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CloneTemplate, nut, "nut")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CloneTemplate, squirrel, "squirrel")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
