// Particles meeting the scene's colliders: which hits count, where they enter, and the list a
// behaviour fills from them.
#include <gtest/gtest.h>

#include "platform/behaviour.h"
#include "platform/particles.h"
#include "test_scene.h"

namespace wl::test {
namespace {

class HitLog : public Behaviour {
public:
    const char* className() const override { return "HitLog"; }
    struct Heard { std::string object; std::vector<Vec2> points; std::vector<ParticleHit> events; };
    std::vector<Heard> heard;
    std::vector<ParticleHit> reused;
    void onParticleHit(Object& hit, const std::vector<Vec2>& points) override {
        object().particles()->collisionEvents(hit, reused);
        heard.push_back({hit.name(), points, reused});
    }
};

// An emitter that drops particles straight down from where it stands, all at once.
struct Drop {
    TestScene t;
    Object& self = t.scene.create("snow");
    ParticleEmitter* emitter = nullptr;
    HitLog* log = nullptr;
    Drop(Vec2 at, int count, float width = 0) {
        self.setPosition({at.x, at.y, 0});
        auto e = std::make_unique<ParticleEmitter>();
        e->rate = 0;
        e->burst = count;
        e->lifetime = 10;
        e->speed = 0;
        e->shapeSize = {width, 0};
        e->gravity = {0, -9.8f};
        e->collide = true;
        e->dieOnHit = true;
        emitter = &self.addParticles(std::move(e));
        log = static_cast<HitLog*>(&self.addBehaviour(std::make_unique<HitLog>()));
    }
};

TEST(ParticleHits, EnterAtTheColliderSurfaceAndFillTheCallersList) {
    Drop d({0, 3}, 5, 4);
    d.t.box("ground", {0, -1, 0}, {20, 2});  // top at y 0
    d.t.frames(120);
    ASSERT_EQ(d.log->heard.size(), 1u) << "one burst lands in one frame";
    const auto& h = d.log->heard[0];
    EXPECT_EQ(h.object, "ground");
    ASSERT_EQ(h.events.size(), 5u);
    ASSERT_EQ(h.points.size(), 5u);
    for (size_t i = 0; i < h.events.size(); ++i) {
        EXPECT_NEAR(h.events[i].intersection.y, 0, 0.02f) << "on the surface, not where the step ended";
        EXPECT_EQ(h.events[i].intersection, h.points[i]);
        EXPECT_LT(h.events[i].velocity.y, -5);
        EXPECT_NEAR(h.events[i].intersection.x, 0, 2.0f);
    }
    EXPECT_EQ(d.emitter->count(), 0);
}

TEST(ParticleHits, PassThroughTriggersAndLeaveTheColliderTheyWereBornIn) {
    Drop d({0, 3}, 3);
    Object& cloud = d.t.box("cluster", {0, 3, 0}, {2, 2});  // solid, and the snow starts inside it
    Object& water = d.t.box("pond", {0, 1, 0}, {4, 1});
    water.collider()->setTrigger(true);
    d.t.box("ice", {0, -1, 0}, {20, 2});
    (void)cloud;
    d.t.frames(120);
    ASSERT_EQ(d.log->heard.size(), 1u);
    EXPECT_EQ(d.log->heard[0].object, "ice");
    EXPECT_NEAR(d.log->heard[0].points[0].y, 0, 0.02f);
}

TEST(ParticleHits, ObjectsAreReportedInTheOrderOfTheirFirstHit) {
    // Three particles over three boxes; the lowest box is met first.
    Drop d({0, 3}, 60, 6);
    d.t.box("left", {-2, 0.5f, 0}, {2, 1});
    d.t.box("middle", {0, -2.5f, 0}, {2, 1});
    d.t.box("right", {2, 1.5f, 0}, {2, 1});
    d.t.frames(120);
    std::vector<std::string> firsts;
    for (auto& h : d.log->heard)
        if (std::find(firsts.begin(), firsts.end(), h.object) == firsts.end()) firsts.push_back(h.object);
    EXPECT_EQ(firsts, (std::vector<std::string>{"right", "left", "middle"}));
    // Each report's list holds that object's hits only.
    for (auto& h : d.log->heard) EXPECT_EQ(h.events.size(), h.points.size()) << h.object;
}

TEST(ParticleHits, TheListIsEmptyForAnObjectNotHit) {
    Drop d({0, 3}, 4, 1);
    d.t.box("ground", {0, -1, 0}, {20, 2});
    Object& elsewhere = d.t.box("elsewhere", {30, 0, 0}, {1, 1});
    d.t.frames(120);
    ASSERT_FALSE(d.log->heard.empty());
    std::vector<ParticleHit> out{ParticleHit{}};
    EXPECT_EQ(d.emitter->collisionEvents(elsewhere, out), 0);
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace wl::test
