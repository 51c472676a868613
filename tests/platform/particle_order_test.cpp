// What particles hit reaches the emitter's behaviours in a fixed order, never in the order of
// where the heap happened to put the objects hit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/particles.h"
#include "test_scene.h"

namespace wl::test {
namespace {

class HitOrder : public Behaviour {
public:
    const char* className() const override { return "HitOrder"; }
    std::map<uint64_t, std::vector<std::string>> namesByFrame;
    void onParticleHit(Object& hit, const std::vector<Vec2>&) override {
        namesByFrame[scene().frameCount()].push_back(hit.name());
    }
};

// Rain over a row of twenty targets; with perturbHeap, objects made and freed first leave memory
// behind that the targets reuse, so later targets tend to sit at lower addresses than earlier ones.
std::map<uint64_t, std::vector<std::string>> hitsOverARow(bool perturbHeap) {
    TestScene t;
    std::vector<Object*> fillers;
    if (perturbHeap) {
        for (int i = 0; i < 64; ++i) fillers.push_back(&t.scene.create("filler"));
        for (int i = 0; i < 64; i += 2) t.scene.destroy(*fillers[size_t(i)]);
    }
    t.frames(1);
    for (int i = 0; i < 20; ++i) {
        t.box("target " + std::to_string(i), {-9.5f + float(i), -2, 0}, {0.9f, 0.5f});
        if (perturbHeap && i < 16) t.scene.destroy(*fillers[size_t(2 * i + 1)]);
        t.frames(1);
    }

    Object& rain = t.scene.create("rain");
    rain.setPosition({0, 0, 0});
    auto e = std::make_unique<ParticleEmitter>();
    e->rate = 600;
    e->maxParticles = 2000;
    e->lifetime = 5;
    e->speed = 0;
    e->shapeSize = {20, 0.5f};
    e->gravity = {0, -9.8f};
    e->collide = true;
    e->dieOnHit = true;
    rain.addParticles(std::move(e));
    auto& order = static_cast<HitOrder&>(rain.addBehaviour(std::make_unique<HitOrder>()));
    t.frames(90);
    return order.namesByFrame;
}

TEST(ParticleHits, ReachTheHandlersInAnOrderThatDoesNotDependOnTheHeap) {
    auto perturbed = hitsOverARow(true);
    auto plain = hitsOverARow(false);
    size_t framesWithSeveral = 0;
    for (auto& [frame, names] : perturbed) {
        framesWithSeveral += names.size() > 1;
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "one call per object per frame";
    }
    EXPECT_GT(framesWithSeveral, 10u);
    EXPECT_EQ(perturbed, plain);
}

}  // namespace
}  // namespace wl::test
