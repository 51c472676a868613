// Frame cost of a woodland full of life, headless, simulation only: segments, nuts under
// physics, and animals of every kind, squirrels among them walking to nuts and eating them.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/content.h"
#include "platform/resources.h"
#include "support/world.h"
#include "time/HourControl.h"

using namespace wl;
using wl::test::World;

namespace {

// Trees grown by drags as a child draws them, each ending in a leaf cluster.
void growTrees(World& w, int segments) {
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
    growTrees(w, segments);
    Random& rnd = w.scene().random();
    for (int i = 0; i < nuts; ++i) {
        Object& n = cloneOf(w, "nut", {rnd.range(-24.0f, 24.0f), rnd.range(5.0f, 10.0f), 0});
        n.setLocalScale({0.6f, 0.6f, 1});
    }
    auto pieces = w.scene().findActiveByTag("tree");
    HourControl::hour = "night";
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

}  // namespace
