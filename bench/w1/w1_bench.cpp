// W1's update in the frame-cost suite, so that it sits beside the woodland's own figures. The
// workload's own measure (CPU time over frames 60-659, pinned) is bench/w1.sh.
#include <benchmark/benchmark.h>

#include "platform/physics.h"
#include "w1_world.h"

namespace {

void BM_W1Update(benchmark::State& state) {
    w1::World world;
    world.scene().physics().setContinuous(state.range(0) != 0);
    for (int f = 0; f < w1::kWarmUpFrames; ++f) world.frame();
    for (auto _ : state) world.frame();
    state.counters["rain_respawns"] = double(world.shared().rainRespawns);
}
BENCHMARK(BM_W1Update)->ArgName("continuous")->Arg(0)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace
