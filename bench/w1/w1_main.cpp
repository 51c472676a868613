// Runs the W1 workload and prints what it cost, one line of key=value:
//   w1 [--draw [--screenshot FILE]] [--continuous] [--check]
// (a), the default, updates only; --draw also draws every frame in a 1280x720 window. CPU per
// frame is the process's CPU time (all threads) from the start of frame 60 to the start of frame
// 660, over 600; wall time likewise. --check exits 1 when the reference values are not met.
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/physics.h"
#include "platform/render.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sdl/sdl_canvas.h"
#include "w1_world.h"

namespace {

// Reads a clock as seconds in a double. Callers use differences between two readings of the same
// clock, since a monotonic clock has no meaningful zero.
double seconds(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    // Read before the arguments are parsed, so that first_frame_ms also covers opening the window
    // and building the world.
    double launched = seconds(CLOCK_MONOTONIC);
    bool draw = false, check = false, continuous = false;
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--draw") draw = true;
        else if (a == "--check") check = true;
        else if (a == "--continuous") continuous = true;
        else if (a == "--screenshot" && i + 1 < argc) screenshot = argv[++i];
        else {
            std::fprintf(stderr, "usage: w1 [--draw [--screenshot FILE]] [--continuous] [--check]\n");
            return 2;
        }
    }

    // Declared outside the block below, so that it outlives the world. Without --draw it is never
    // opened.
    wl::sdl::App app;
    if (draw) {
        wl::sdl::AppOptions o;
        o.width = w1::kWidth;
        o.height = w1::kHeight;
        // With vsync on, showing a frame could wait for the display, and the wall time would
        // measure that wait.
        o.vsync = false;
        o.audio = false;
        std::string why;
        if (!app.open(o, why)) {
            std::fprintf(stderr, "w1: cannot open a window: %s\n", why.c_str());
            return 1;
        }
    }
    {
        w1::World world;
        world.scene().physics().setContinuous(continuous);
        double cpu0 = 0, wall0 = 0, firstShown = 0;
        // 60 + 600 = 660 frames, numbered 0 to 659.
        const int frames = w1::kWarmUpFrames + w1::kTimedFrames;
        for (int f = 0; f < frames; ++f) {
            // Both clocks start before frame 60 is run, so that its update and drawing belong to
            // the timed span.
            if (f == w1::kWarmUpFrames) {
                cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
                wall0 = seconds(CLOCK_MONOTONIC);
            }
            world.frame();
            if (draw) {
                // The events go into an input that is dropped each frame and never reaches the
                // scene, so the window's user cannot alter the workload.
                wl::Input input;
                app.pumpEvents(input);
                if (f == frames - 1 && !screenshot.empty()) {
                    // The picture is read before the frame is shown.
                    wl::Canvas& c = app.canvas();
                    // Stands in for the real canvas on the last frame and hands the drawing calls
                    // on to it. Its end() saves the picture first and only then ends the real
                    // frame. A failed save is reported, but the run goes on and the exit code
                    // stays as it was.
                    struct Keep : wl::Canvas {
                        wl::Canvas& c;
                        std::string file;
                        explicit Keep(wl::Canvas& c_, std::string f) : c(c_), file(std::move(f)) {}
                        int width() const override { return c.width(); }
                        int height() const override { return c.height(); }
                        void begin(wl::Color b, const wl::Rect& picture) override { c.begin(b, picture); }
                        void draw(const wl::SpriteAsset& s, float ppu, const wl::Quad& q, wl::Color t) override { c.draw(s, ppu, q, t); }
                        void drawPoints(const wl::Vec2* p, int n, wl::Color col) override { c.drawPoints(p, n, col); }
                        void end() override {
                            std::string why;
                            if (!c.screenshot(file, why)) std::fprintf(stderr, "w1: %s\n", why.c_str());
                            c.end();
                        }
                        bool screenshot(const std::string& f, std::string& why) override { return c.screenshot(f, why); }
                    } keep(c, screenshot);
                    wl::drawScene(world.scene(), keep);
                } else {
                    wl::drawScene(world.scene(), app.canvas());
                }
                // Taken once frame 0 has been drawn, on the same clock as the launch time.
                if (f == 0) firstShown = seconds(CLOCK_MONOTONIC) - launched;
            }
        }
        // Read before any printing or the checksum, so neither counts towards the 600 frames.
        double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0, wall = seconds(CLOCK_MONOTONIC) - wall0;
        const w1::Shared& s = world.shared();
        // Seconds over 600 frames become milliseconds per frame: 3 s of CPU time gives 3 / 600 *
        // 1e3 = 5 ms.
        std::printf("mode=%s continuous=%s cpu_ms_per_frame=%.4f wall_ms_per_frame=%.4f rain_respawns=%ld "
                    "nut_respawns=%ld checksum=%.9f",
                    draw ? "b" : "a", continuous ? "on" : "off", cpu / w1::kTimedFrames * 1e3,
                    wall / w1::kTimedFrames * 1e3, s.rainRespawns, s.nutRespawns, world.checksum());
        if (draw) std::printf(" renderer=%s first_frame_ms=%.1f", app.rendererName().c_str(), firstShown * 1e3);
        std::printf("\n");
        if (draw) app.canvas().releaseTextures();  // the sprites go with the world
        // Compares just the two respawn counts; the checksum is printed but not tested. The result
        // line is already out by now, so a failed check still leaves the figures to read.
        if (check && (s.rainRespawns != w1::kReferenceRainRespawns || s.nutRespawns != w1::kReferenceNutRespawns)) {
            std::fprintf(stderr, "w1: reference values not met (rain respawns %ld, want %ld; nut respawns %ld, want %ld)\n",
                         s.rainRespawns, w1::kReferenceRainRespawns, s.nutRespawns, w1::kReferenceNutRespawns);
            return 1;
        }
    }
    return 0;
}
