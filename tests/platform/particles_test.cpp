// What particles hit reaches the emitter's behaviours in a fixed order: by the creation order of
// the objects hit, never by where the heap happened to put them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "platform/particles.h"
#include "test_scene.h"

namespace wl::test {
namespace {

class HitOrder : public Behaviour {
public:
    const char* className() const override { return "HitOrder"; }
    std::map<uint64_t, std::vector<uint64_t>> serialsByFrame;
    void onParticleHit(Object& hit, const std::vector<Vec2>&) override {
        serialsByFrame[scene().frameCount()].push_back(hit.serial());
    }
};

TEST(ParticleHits, ReachTheHandlersInTheCreationOrderOfWhatWasHit) {
    TestScene t;
    // Objects made and freed first leave memory behind that the targets reuse, so that later
    // targets tend to sit at lower addresses than earlier ones.
    std::vector<Object*> fillers;
    for (int i = 0; i < 64; ++i) fillers.push_back(&t.scene.create("filler"));
    for (int i = 0; i < 64; i += 2) t.scene.destroy(*fillers[size_t(i)]);
    t.frames(1);
    for (int i = 0; i < 20; ++i) {
        t.box("target", {-9.5f + float(i), -2, 0}, {0.9f, 0.5f});
        if (i < 16) t.scene.destroy(*fillers[size_t(2 * i + 1)]);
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

    size_t framesWithSeveral = 0;
    for (auto& [frame, serials] : order.serialsByFrame) {
        framesWithSeveral += serials.size() > 1;
        EXPECT_TRUE(std::is_sorted(serials.begin(), serials.end())) << "frame " << frame;
        EXPECT_EQ(std::adjacent_find(serials.begin(), serials.end()), serials.end()) << "one call per object per frame";
    }
    EXPECT_GT(framesWithSeveral, 10u);
}

}  // namespace
}  // namespace wl::test
