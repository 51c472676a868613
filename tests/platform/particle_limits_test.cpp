// Emitters with the largest numbers content may give them: births stay within the emitter's room.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>

#include "platform/particles.h"
#include "test_scene.h"

namespace wl::test {
namespace {

TEST(ParticleLimits, HugeRatesAndBurstsFillTheEmitterAndNoMore) {
    // With a huge simulation speed the particles outlive no frame, so only the bound holds.
    struct Case { float rate; int burst; float simulationSpeed; bool fills; };
    for (const Case& c : std::vector<Case>{{3e38f, 0, 1, true}, {1000, INT_MAX, 1, true}, {FLT_MAX, INT_MAX, FLT_MAX, false},
                                           {-FLT_MAX, INT_MIN, 1, false}, {45, 0, 1e30f, false}}) {
        SCOPED_TRACE(c.rate);
        TestScene t;
        Object& o = t.scene.create("dust");
        auto e = std::make_unique<ParticleEmitter>();
        e->rate = c.rate;
        e->burst = c.burst;
        e->simulationSpeed = c.simulationSpeed;
        e->maxParticles = 50;
        e->lifetime = 10;
        ParticleEmitter& p = o.addParticles(std::move(e));
        t.frames(3);
        EXPECT_LE(p.count(), 50);
        if (c.fills) {
            EXPECT_EQ(p.count(), 50);
        }
    }
}

}  // namespace
}  // namespace wl::test
