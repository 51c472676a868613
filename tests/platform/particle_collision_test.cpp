// Particles that bounce off colliders on chosen layers, also when the collider moves.
#include <gtest/gtest.h>

#include <memory>

#include "platform/particles.h"
#include "test_scene.h"

namespace wl::test {
namespace {

// A thin stream falling straight down from (0, 5), hitting only layer 10.
struct Stream : ::testing::Test {
    TestScene t;
    ParticleEmitter* drops = nullptr;
    void SetUp() override {
        Object& e = t.scene.create("stream");
        e.setPosition({0, 5, 0});
        auto p = std::make_unique<ParticleEmitter>();
        p->rate = 60;
        p->lifetime = 3;
        p->speed = 2;
        p->angle = -90;
        p->gravity = {0, -5};
        p->collide = true;
        p->collisionMask = 1u << 10;
        p->bounce = 0.5f;
        drops = &e.addParticles(std::move(p));
    }
    int rising() const {
        int n = 0;
        for (const Particle& p : drops->particles()) n += p.velocity.y > 0 ? 1 : 0;
        return n;
    }
    float lowest() const {
        float y = 1e9f;
        for (const Particle& p : drops->particles()) y = std::min(y, p.position.y);
        return y;
    }
};

TEST_F(Stream, BouncesOffColliderOnItsLayerAndPassesThroughOthers) {
    Object& other = t.box("other", {0, 2, 0}, {2, 0.5f});
    other.setLayer(0);
    t.seconds(1.5);
    EXPECT_EQ(rising(), 0) << "a collider on another layer is no obstacle";
    EXPECT_LT(lowest(), 1.5f);

    Object& finger = t.box("finger", {0, 0, 0}, {2, 0.5f});
    finger.setLayer(10);
    t.seconds(1.5);
    EXPECT_GT(rising(), 0);
    // Bounced drops stay above the collider's top (y 0.25) within one frame's fall.
    t.seconds(1);
    for (const Particle& p : drops->particles()) EXPECT_GT(p.position.y, 0.1f);
}

TEST_F(Stream, AMovedColliderIsHitWhereItNowIs) {
    Object& finger = t.box("finger", {0, -20, 0}, {2, 0.5f});
    finger.setLayer(10);
    t.seconds(1.5);
    EXPECT_EQ(rising(), 0);
    // Moved between frames without any physics step in between: the drops see it at once.
    finger.setPosition({0, 2, 0});
    t.frames(1);
    EXPECT_GT(rising(), 0);
    for (const Particle& p : drops->particles())
        if (p.velocity.y > 0) EXPECT_GT(p.position.y, 1.5f) << "bounced at the new place, not the old";
    // Moved lower down: once the drops that fell before are gone (their lifetime is 3 s), every
    // drop passes y 2 and bounces off it lower.
    finger.setPosition({0, -1, 0});
    t.seconds(3.2);
    EXPECT_LT(lowest(), 1.5f);
    for (const Particle& p : drops->particles()) EXPECT_GT(p.position.y, -0.9f);
}

TEST_F(Stream, DropsGlanceOffARoundColliderAwayFromItsCentre) {
    // A round finger just right of the stream: the drops hit its left shoulder and fly off left.
    Object& finger = t.scene.create("finger");
    finger.setPosition({0.3f, 0, 0});
    finger.setLayer(10);
    Collider& c = finger.addCollider();
    c.kind = ColliderKind::Circle;
    c.radius = 0.5f;
    t.seconds(1.6);
    int left = 0, right = 0;
    for (const Particle& p : drops->particles())
        if (p.velocity.y > 0) (p.velocity.x < 0 ? left : right)++;
    EXPECT_GT(left, 0);
    EXPECT_EQ(right, 0);
}

}  // namespace
}  // namespace wl::test
