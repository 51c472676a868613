// An hour of winter play, simulated: trees grown by drags and their leaves tapped for snow, minute
// after minute, as a child might for an hour. What grows with the scene shows in the frame's cost
// late in the hour. Run: build/bench/hour_bench (about as long as the hour takes to simulate).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/camera.h"
#include "platform/object.h"
#include "support/world.h"

using namespace wl;
using wl::test::World;

namespace {

// At 60 frames a second this is 3600 frames. A minute's gestures take at most 11 * 13 + 24 * 32 =
// 911 of them, and idle frames fill the rest.
constexpr int kFramesPerMinute = 60 * 60;
constexpr int kDragsPerMinute = 11;      // about 120 segments a minute
constexpr int kLeafTapsPerMinute = 24;   // snow from as many leaves

// The whole play is a single iteration. Each minute draws trees, taps leaves, then idles, and only
// the frames of the last minute are recorded, so the counters tell the cost of a grown scene
// rather than an average over its growth.
void BM_HourOfWinterPlay(benchmark::State& state) {
    const int minutes = int(state.range(0));
    World w;
    w.frame();
    w.down({0.5422f, 0.91f});  // the season button
    w.frame();
    w.up({0.5422f, 0.91f});
    w.runFor(4);
    Random& rnd = w.scene().random();
    std::vector<double> lastMinute;
    for (auto _ : state) {
        for (int minute = 1; minute <= minutes; ++minute) {
            const bool last = minute == minutes;
            if (last) lastMinute.clear();
            int frame = 0;
            // Each step passed in must run exactly one frame, because the count that ends the
            // minute rises by one per call. The sample is stored after the second clock reading,
            // so storing it is not measured.
            auto timed = [&](auto&& step) {
                auto t0 = std::chrono::steady_clock::now();
                step();
                auto t1 = std::chrono::steady_clock::now();
                if (last) lastMinute.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                ++frame;
            };
            for (int d = 0; d < kDragsPerMinute; ++d) {
                float x = rnd.range(-13.0f, 13.0f), lean = rnd.range(-0.25f, 0.25f);
                Camera& cam = w.scene().camera();
                Vec2 p{x, -8};
                w.scene().input().queuePointer({RawPointer::Down, cam.worldToScreen(p)});
                timed([&] { w.frame(); });
                for (int i = 1; i <= 11; ++i) {
                    w.scene().input().queuePointer({RawPointer::Move, cam.worldToScreen({x + lean * float(i), -8 + 1.3f * float(i)})});
                    timed([&] { w.frame(); });
                }
                // The release repeats the last move's point (i = 11), so it adds no length to the
                // stroke.
                w.scene().input().queuePointer({RawPointer::Up, cam.worldToScreen({x + lean * 11, -8 + 1.3f * 11})});
                timed([&] { w.frame(); });
            }
            // Gathered after this minute's drags, so that leaves grown by them can be picked too.
            std::vector<Object*> leaves = w.scene().findActiveByTag("leaf");
            for (int t = 0; t < kLeafTapsPerMinute && !leaves.empty(); ++t) {
                Object* leaf = leaves[size_t(rnd.range(0, int(leaves.size())))];
                Vec3 at = leaf->position();
                // A leaf out of range still uses up one of the 24 tries, so fewer taps may be
                // made.
                if (std::abs(at.x) > 15 || at.y > 9) continue;
                Vec2 v = w.worldToViewport({at.x, at.y});
                w.down(v);
                timed([&] { w.frame(); });
                w.up(v);
                timed([&] { w.frame(); });
                for (int k = 0; k < 30; ++k) timed([&] { w.frame(); });
            }
            while (frame < kFramesPerMinute) timed([&] { w.frame(); });
        }
    }
    std::sort(lastMinute.begin(), lastMinute.end());
    double mean = 0;
    for (double ms : lastMinute) mean += ms;
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["last minute mean ms"] = lastMinute.empty() ? 0 : mean / double(lastMinute.size());
    // The index needs the sorted order: with 3600 samples it is 3600 * 99 / 100 = 3564, leaving 35
    // slower frames above it.
    state.counters["last minute p99 ms"] = lastMinute.empty() ? 0 : lastMinute[lastMinute.size() * 99 / 100];
    // Linux gives this in kilobytes. It is the peak of the whole process, so the 60 minute run
    // also carries the peak of the 2 minute run before it.
    state.counters["peak RSS MB"] = double(ru.ru_maxrss) / 1024.0;
    state.counters["objects"] = double(w.scene().objectCount());
    state.counters["segments"] = w.scene().countActiveByTag("tree");
    state.counters["piles"] = double(w.named("snowpile").size());
}
BENCHMARK(BM_HourOfWinterPlay)->Arg(2)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
