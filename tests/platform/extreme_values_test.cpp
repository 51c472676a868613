// The largest numbers content may give: emitters' births stay within their room, and colliders that
// floats cannot shape are left out instead of failing Box2D's assertions (which abort the program).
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

TEST(ExtremeColliders, PolygonsTooThinInFloatsAreLeftOutAndTheSceneRunsOn) {
    // Each is a triangle of area 1 as written, flat to Box2D measured from its far corner.
    for (float far : {5.5e23f, 1e30f, 3e38f}) {
        SCOPED_TRACE(far);
        TestScene t;
        Object& o = t.scene.create("sliver");
        Collider& c = o.addCollider();
        c.kind = ColliderKind::Polygon;
        c.points = {{-0.5f, 0}, {0.5f, 0}, {far, 2}};
        Object& ok = t.box("ok", {0, -5, 0}, {1, 1});
        t.frames(3);
        EXPECT_EQ(t.physics().queryPoint({0, -5}), ok.collider()) << "the other colliders still work";
    }
}

}  // namespace
}  // namespace wl::test
