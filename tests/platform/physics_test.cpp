// The physics through real scenes and frames: bodies, static colliders that follow their
// objects, layers, triggers and collisions, queries, bodies added at run time, and destruction
// in the middle of contacts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/test_scene.h"

namespace wl {
namespace {

using test::TestScene;

struct Heard {
    struct Entry {
        std::string kind;
        ObjectRef other;
        Collider* otherCollider;
        Vec2 relativeVelocity;
        std::vector<Vec2> points;
        Vec3 selfPosition;  // where the hearing object stood when told
        uint64_t frame;
    };
    std::vector<Entry> log;
    int sawDestroyed = 0;  // handlers told about an object already destroyed

    int count(const std::string& kind, const Object* other = nullptr) const {
        int n = 0;
        for (auto& e : log) n += e.kind == kind && (!other || e.other.get() == other);
        return n;
    }
    const Entry* first(const std::string& kind) const {
        for (auto& e : log)
            if (e.kind == kind) return &e;
        return nullptr;
    }
};

// Records every contact event its object receives, into a record that outlives the object.
class ContactLog : public Behaviour {
public:
    const char* className() const override { return "ContactLog"; }
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    std::vector<Heard::Entry>& log = heard->log;
    std::function<void(const std::string&, const Contact&)> react;

    void onTriggerEnter(const Contact& c) override { note("enter", c); }
    void onTriggerStay(const Contact& c) override { note("stay", c); }
    void onCollisionBegin(const Contact& c) override { note("collision", c); }
    int count(const std::string& kind, const Object* other = nullptr) const { return heard->count(kind, other); }
    const Heard::Entry* first(const std::string& kind) const { return heard->first(kind); }

private:
    void note(const std::string& kind, const Contact& c) {
        if (!c.other || c.other->destroyed() || object().destroyed()) ++heard->sawDestroyed;
        log.push_back({kind, ObjectRef(c.other), c.otherCollider, c.relativeVelocity, c.points, object().position(),
                       scene().frameCount()});
        if (react) react(kind, c);
    }
};

ContactLog& logOn(Object& o) { return static_cast<ContactLog&>(o.addBehaviour(std::make_unique<ContactLog>())); }

// Calls a function in every fixed update, as a behaviour pushing a body would.
class EachStep : public Behaviour {
public:
    explicit EachStep(std::function<void(Object&)> f) : f_(std::move(f)) {}
    const char* className() const override { return "EachStep"; }
    void fixedUpdate() override { f_(object()); }
private:
    std::function<void(Object&)> f_;
};

Object* hitAt(TestScene& t, Vec2 p, uint32_t mask = kDefaultQueryMask) {
    Collider* c = t.physics().queryPoint(p, mask);
    return c ? t.physics().ownerOf(c) : nullptr;
}

// ---- bodies ----

TEST(PhysicsBody, FallsUnderGravityAndComesToRestOnAStaticBox) {
    TestScene t;
    Object& ground = t.box("ground", {0, 0, 0}, {10, 1});
    Object& ball = t.ball("ball", {0, 5, 3});
    t.frames(30);  // 25 steps: half a second
    float drop = 5 - ball.position().y;
    EXPECT_GT(drop, 1.1f);  // g t^2 / 2 = 1.23 for t = 0.5 s
    EXPECT_LT(drop, 1.4f);
    EXPECT_LT(ball.body()->velocity.y, -4.0f);  // written back to the part: about -g t
    EXPECT_GT(ball.body()->velocity.y, -5.5f);

    t.seconds(3);
    EXPECT_NEAR(ball.position().y, 1.0f, 0.03f);  // on top of the ground's upper face at 0.5
    EXPECT_NEAR(ball.position().x, 0.0f, 1e-3f);
    EXPECT_EQ(ball.position().z, 3.0f);  // depth is the object's own
    EXPECT_NEAR(ball.body()->velocity.y, 0.0f, 0.05f);
    EXPECT_EQ(ground.position().y, 0.0f);
}

struct PartCase {
    const char* name;
    std::function<void(Body&)> set;
    Vec2 expectedAfterOneSecond;  // from (0, 0)
    float tolerance;
    float expectedTurn = 0;  // degrees after one second
    friend void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }
};

class PhysicsBodyFields : public ::testing::TestWithParam<PartCase> {};

TEST_P(PhysicsBodyFields, AreReadFromThePartBeforeEachStep) {
    TestScene t;
    Object& o = t.box("body", {0, 0, 0}, {1, 1});
    o.addBody();
    t.frames(2);  // one step with defaults first: the fields change on a live body
    o.setPosition({0, 0, 0});
    o.body()->velocity = {0, 0};
    GetParam().set(*o.body());
    t.seconds(1);
    EXPECT_NEAR(o.position().x, GetParam().expectedAfterOneSecond.x, GetParam().tolerance);
    EXPECT_NEAR(o.position().y, GetParam().expectedAfterOneSecond.y, GetParam().tolerance);
    EXPECT_NEAR(std::remainder(o.euler().z - GetParam().expectedTurn, 360.0f), 0.0f, 1.5f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhysicsBodyFields,
    ::testing::Values(
        PartCase{"Velocity", [](Body& b) { b.gravityScale = 0; b.velocity = {2, 0}; }, {2, 0}, 0.05f},
        PartCase{"GravityScale", [](Body& b) { b.gravityScale = 0.5f; }, {0, -0.5f * 9.81f / 2}, 0.15f},
        PartCase{"NotSimulated", [](Body& b) { b.simulated = false; b.velocity = {3, 3}; }, {0, 0}, 1e-6f},
        PartCase{"Kinematic", [](Body& b) { b.kinematic = true; b.velocity = {0, 1}; }, {0, 1}, 0.05f},
        PartCase{"LinearDamping", [](Body& b) { b.gravityScale = 0; b.linearDamping = 5; b.velocity = {4, 0}; },
                 {0.8f, 0}, 0.1f},
        PartCase{"AngularVelocity", [](Body& b) { b.gravityScale = 0; b.angularVelocity = 90; }, {0, 0}, 1e-3f, 90},
        // 90 degrees a second slowed by 1 / (1 + 5 x 0.02) each step: 18 degrees in all.
        PartCase{"AngularDamping", [](Body& b) { b.gravityScale = 0; b.angularDamping = 5; b.angularVelocity = 90; },
                 {0, 0}, 1e-3f, 18},
        PartCase{"FixedRotation", [](Body& b) { b.gravityScale = 0; b.fixedRotation = true; b.angularVelocity = 90; },
                 {0, 0}, 1e-3f, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsBody, MassSetsTheResponseToAnImpulse) {
    TestScene t;
    Object& light = t.box("light", {0, 0, 0}, {1, 1});
    light.addBody().mass = 1;
    Object& heavy = t.box("heavy", {5, 0, 0}, {2, 1});  // twice the area, four times the mass
    heavy.addBody().mass = 4;
    light.body()->gravityScale = heavy.body()->gravityScale = 0;
    t.physics().addImpulse(light, {2, 0});
    t.physics().addImpulse(heavy, {2, 0});
    EXPECT_NEAR(light.body()->velocity.x, 2.0f, 1e-4f);  // at once, before any step
    EXPECT_NEAR(heavy.body()->velocity.x, 0.5f, 1e-4f);
    t.seconds(1);
    EXPECT_NEAR(light.position().x, 2.0f, 0.05f);
    EXPECT_NEAR(heavy.position().x, 5.5f, 0.05f);
}

TEST(PhysicsBody, ForceForEveryStepHoldsABodyAgainstGravity) {
    TestScene t;
    Object& held = t.ball("held", {0, 3, 0}, 0.5f, 2);
    held.addBehaviour(std::make_unique<EachStep>([&](Object& self) {
        self.scene().physics().addForce(self, {0, 9.81f});  // two halves: forces add up
        self.scene().physics().addForce(self, {0, 9.81f});
    }));
    Object& free = t.ball("free", {4, 3, 0}, 0.5f, 2);
    t.seconds(2);
    EXPECT_NEAR(held.position().y, 3.0f, 1e-3f);
    EXPECT_NEAR(held.body()->velocity.y, 0.0f, 1e-3f);
    EXPECT_LT(free.body()->velocity.y, -15.0f);
}

// A push given once, between steps (as a tap handler gives it), acts over the next step only:
// the body gains force x step / mass, then keeps that speed with nothing more added.
TEST(PhysicsBody, ForceGivenOnceActsOverExactlyOneStep) {
    TestScene t;
    Object& pushed = t.ball("pushed", {0, 0, 0}, 0.5f, 2);
    pushed.body()->gravityScale = 0;
    t.frames(2);
    t.physics().addForce(pushed, {300, 0});
    EXPECT_EQ(pushed.body()->velocity.x, 0.0f) << "nothing before the step";
    const float dt = t.scene.fixedDeltaTime();
    t.physics().step(dt);
    EXPECT_NEAR(pushed.body()->velocity.x, 300 * dt / 2, 1e-4f);  // 3 units a second
    for (int i = 0; i < 10; ++i) t.physics().step(dt);
    EXPECT_NEAR(pushed.body()->velocity.x, 3.0f, 1e-4f) << "the force did not stay on";
    // Through frames as well: a push given in a frame moves the body by one step's worth.
    Object& other = t.ball("other", {5, 0, 0}, 0.5f, 1);
    other.body()->gravityScale = 0;
    t.frames(1);
    t.physics().addForce(other, {0, 50});
    t.seconds(1);
    EXPECT_NEAR(other.body()->velocity.y, 50 * dt, 1e-4f);
}

// A ball set rolling on flat ground rolls on for ever, unless its turning is damped.
TEST(PhysicsBody, AngularDampingBringsARollingBallToRest) {
    TestScene t;
    t.box("ground", {0, -0.5f, 0}, {200, 1});
    Object& free = t.ball("free", {-20, 0.25f, 0}, 0.25f);
    Object& damped = t.ball("damped", {20, 0.25f, 0}, 0.25f);
    damped.body()->angularDamping = 3;
    t.frames(2);
    free.body()->velocity = damped.body()->velocity = {2, 0};
    t.seconds(4);
    EXPECT_GT(free.body()->velocity.x, 1.25f) << "a sliding disc rolls on at two thirds of its speed";
    EXPECT_LT(std::abs(damped.body()->velocity.x), 0.1f);
    EXPECT_LT(damped.position().x - 20, (free.position().x + 20) / 2);
}

TEST(PhysicsBody, TurnsAndItsShapeTurnsWithIt) {
    TestScene t;
    Object& bar = t.box("bar", {0, 0, 0}, {4, 0.2f});
    Body& b = bar.addBody();
    b.gravityScale = 0;
    b.angularVelocity = 90;  // degrees per second
    EXPECT_EQ(hitAt(t, {1.5f, 0}), &bar);
    EXPECT_EQ(hitAt(t, {0, 1.5f}), nullptr);
    t.seconds(1);
    EXPECT_NEAR(bar.euler().z, 90.0f, 1.5f);
    EXPECT_NEAR(b.angularVelocity, 90.0f, 0.01f);
    EXPECT_EQ(hitAt(t, {0, 1.5f}), &bar);
    EXPECT_EQ(hitAt(t, {1.5f, 0}), nullptr);
}

struct ParentCase {
    const char* name;
    Vec3 parentScale;
    float parentTurn;
    friend void PrintTo(const ParentCase& c, std::ostream* os) { *os << c.name; }
};

class PhysicsBodyUnderParent : public ::testing::TestWithParam<ParentCase> {};

// The object is drawn where it is; the body must turn with it, also under a turned or mirrored
// parent, or touches and taps land where nothing is drawn.
TEST_P(PhysicsBodyUnderParent, TurnsWhereItsObjectIsDrawn) {
    TestScene t;
    Object& holder = t.scene.create("holder");
    holder.setLocalScale(GetParam().parentScale);
    holder.setLocalEuler({0, 0, GetParam().parentTurn});
    Object& bar = t.box("bar", {1, 1, 0}, {3, 0.3f}, &holder);
    Body& b = bar.addBody();
    b.gravityScale = 0;
    b.angularVelocity = 60;
    auto axis = [&] {
        Vec2 d = bar.transformPoint({1, 0}) - bar.position().xy();
        return std::atan2(d.y, d.x) * kRadToDeg;
    };
    t.frames(1);
    float before = axis();
    Vec2 at = bar.position().xy();
    t.seconds(1);
    EXPECT_NEAR(wrapDegrees(axis() - before), 60.0f, 1.5f);  // counter-clockwise in the world
    EXPECT_NEAR(bar.position().x, at.x, 1e-3f);
    EXPECT_NEAR(bar.position().y, at.y, 1e-3f);
    EXPECT_EQ(hitAt(t, bar.transformPoint({1.3f, 0})), &bar);
    EXPECT_EQ(hitAt(t, bar.transformPoint({-1.3f, 0})), &bar);
    EXPECT_EQ(hitAt(t, bar.transformPoint({0, 1.2f})), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, PhysicsBodyUnderParent,
                         ::testing::Values(ParentCase{"Plain", {1, 1, 1}, 0}, ParentCase{"Turned", {1, 1, 1}, 30},
                                           ParentCase{"Scaled", {2, 2, 1}, 45},
                                           ParentCase{"Mirrored", {-1, 1, 1}, 0},
                                           ParentCase{"MirroredAndTurned", {-1, 1, 1}, 120}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsBody, PlacingTheObjectMovesTheBody) {
    TestScene t;
    t.box("ground", {0, 0, 0}, {40, 1});
    Object& ball = t.ball("ball", {0, 2, 0});
    t.seconds(3);  // at rest, and asleep
    ASSERT_NEAR(ball.position().y, 1.0f, 0.03f);
    ball.setPosition({10, 4, 0});
    EXPECT_EQ(hitAt(t, {10, 4}), &ball);
    EXPECT_EQ(hitAt(t, {0, 1}), nullptr);
    t.seconds(2);
    EXPECT_NEAR(ball.position().x, 10.0f, 1e-3f);
    EXPECT_NEAR(ball.position().y, 1.0f, 0.03f);  // fell from there and landed
}

// ---- static colliders ----

TEST(PhysicsStatic, FollowsItsObjectWhenItMoves) {
    TestScene t;
    Object& shelf = t.box("shelf", {0, 0, 0}, {2, 0.5f});
    Object& ball = t.ball("ball", {6, 3, 0});
    t.frames(2);
    shelf.setPosition({6, 0, 0});
    EXPECT_EQ(hitAt(t, {6, 0}), &shelf);
    EXPECT_EQ(hitAt(t, {0, 0}), nullptr);
    t.seconds(2);
    EXPECT_NEAR(ball.position().y, 0.75f, 0.03f);  // came to rest on the shelf where it is now
    // Moved away from under the ball, asleep by now: the ball must notice and fall.
    shelf.setPosition({9, 0, 0});
    t.seconds(1);
    EXPECT_LT(ball.position().y, -1.0f);
}

TEST(PhysicsStatic, MovingColliderGetsABodyOfItsOwnAndGivesItBackWhenStill) {
    TestScene t;
    Object& shelf = t.box("shelf", {0, 0, 0}, {6, 1});
    Object& ball = t.ball("ball", {0, 1.5f, 0});
    ContactLog& log = logOn(ball);
    t.seconds(2);
    ASSERT_EQ(log.count("collision", &shelf), 1);
    EXPECT_EQ(t.physics().bodyCount(), 1u);  // the ball's
    for (int i = 1; i <= 30; ++i) {
        shelf.setPosition({0.01f * i, 0, 0});
        t.frames(1);
    }
    EXPECT_EQ(t.physics().bodyCount(), 2u);
    t.seconds(2);  // standing still again
    EXPECT_EQ(t.physics().bodyCount(), 1u);
    EXPECT_EQ(hitAt(t, {2.9f, 0}), &shelf);
    EXPECT_EQ(hitAt(t, {-2.9f, 0}), nullptr);
    EXPECT_NEAR(ball.position().y, 1.0f, 0.03f);  // rested on it throughout
    EXPECT_EQ(log.count("collision", &shelf), 1);  // and never began touching it anew
    shelf.setPosition({5, 0, 0});
    t.seconds(1);
    EXPECT_LT(ball.position().y, -1.0f);
}

TEST(PhysicsStatic, FollowsWhenItsParentTurns) {
    TestScene t;
    Object& arm = t.scene.create("arm");
    Object& plate = t.box("plate", {3, 0, 0}, {1, 1}, &arm);
    EXPECT_EQ(hitAt(t, {3, 0}), &plate);
    arm.setEuler({0, 0, 90});
    EXPECT_EQ(hitAt(t, {0, 3}), &plate);
    EXPECT_EQ(hitAt(t, {3, 0}), nullptr);
    Object& ball = t.ball("ball", {0, 6, 0});
    t.seconds(2);
    EXPECT_NEAR(ball.position().y, 4.0f, 0.03f);  // the plate's top is at 3.5
    EXPECT_NEAR(ball.position().x, 0.0f, 0.01f);
}

TEST(PhysicsStatic, ScaleChangeRefreshesTheFixture) {
    TestScene t;
    Object& tree = t.scene.create("tree");
    // A segment whose piece is scaled right after it is made, as a growing tree does.
    Object& piece = t.box("piece", {0, 0, 0}, {1, 1}, &tree);
    piece.setLocalScale({0.2f, 3, 1});
    EXPECT_EQ(hitAt(t, {0, 1.4f}), &piece);
    EXPECT_EQ(hitAt(t, {0.3f, 0}), nullptr);
    t.frames(5);
    piece.setLocalScale({1, 5, 1});
    t.frames(1);
    EXPECT_EQ(hitAt(t, {0.45f, 2.4f}), &piece);
    // The ancestor's scale reaches the child too.
    tree.setLocalScale({2, 1, 1});
    EXPECT_EQ(hitAt(t, {0.9f, 0}), &piece);
    tree.setLocalScale({0.5f, 1, 1});
    EXPECT_EQ(hitAt(t, {0.4f, 0}), nullptr);
    EXPECT_EQ(hitAt(t, {0.2f, 0}), &piece);
}

TEST(PhysicsStatic, CircleRadiusTakesTheLargerScale) {
    TestScene t;
    Object& o = t.scene.create("disc");
    o.setPosition({0, 0, 0});
    Collider& c = o.addCollider();
    c.kind = ColliderKind::Circle;
    c.radius = 0.5f;
    c.offset = {1, 0};
    o.setLocalScale({2, 3, 1});  // centre at (2, 0), radius 1.5
    EXPECT_EQ(hitAt(t, {2, 1.4f}), &o);
    EXPECT_EQ(hitAt(t, {3.4f, 0}), &o);
    EXPECT_EQ(hitAt(t, {2, 1.6f}), nullptr);
    EXPECT_EQ(hitAt(t, {0.4f, 0}), nullptr);
}

TEST(PhysicsStatic, PolygonIsPlacedWithItsObject) {
    TestScene t;
    Object& o = t.scene.create("wedge");
    Collider& c = o.addCollider();
    c.kind = ColliderKind::Polygon;
    c.points = {{0, 0}, {2, 0}, {0, 2}};
    o.setPosition({5, 5, 0});
    o.setEuler({0, 0, 180});
    EXPECT_EQ(hitAt(t, {4.5f, 4.5f}), &o);
    EXPECT_EQ(hitAt(t, {5.5f, 5.5f}), nullptr);
    EXPECT_EQ(hitAt(t, {3.2f, 3.2f}), nullptr);  // beyond the slanted edge
}

TEST(PhysicsStatic, PolygonOfManyCornersIsWhole) {
    TestScene t;
    Object& o = t.scene.create("wheel");
    Collider& c = o.addCollider();
    c.kind = ColliderKind::Polygon;
    for (int i = 0; i < 16; ++i) {
        float a = float(i) * 2 * 3.14159265f / 16;
        c.points.push_back({2 * std::cos(a), 2 * std::sin(a)});
    }
    for (int i = 0; i < 16; ++i) {  // near the rim all round, and just outside it
        float a = (float(i) + 0.5f) * 2 * 3.14159265f / 16;
        EXPECT_EQ(hitAt(t, {1.85f * std::cos(a), 1.85f * std::sin(a)}), &o) << i;
        EXPECT_EQ(hitAt(t, {2.05f * std::cos(a), 2.05f * std::sin(a)}), nullptr) << i;
    }
    EXPECT_EQ(t.physics().queryCircle({0, 0}, 0.5f).size(), 1u);  // one collider, however many pieces
}

// ---- layers ----

struct LayerCase {
    const char* name;
    int groundLayer, ballLayer;
    std::vector<std::pair<int, int>> off;  // pairs switched off
    bool lands;
    friend void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }
};

class PhysicsLayers : public ::testing::TestWithParam<LayerCase> {};

TEST_P(PhysicsLayers, PairsSwitchedOffDoNotCollide) {
    const LayerCase& p = GetParam();
    TestScene t;
    Object& ground = t.box("ground", {0, 0, 0}, {10, 1});
    ground.setLayer(p.groundLayer);
    Object& ball = t.ball("ball", {0, 2, 0});
    ball.setLayer(p.ballLayer);
    for (auto [a, b] : p.off) t.physics().setLayersCollide(a, b, false);
    t.seconds(1.5);
    if (p.lands) EXPECT_NEAR(ball.position().y, 1.0f, 0.03f);
    else EXPECT_LT(ball.position().y, -2.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhysicsLayers,
    ::testing::Values(LayerCase{"AllOnByDefault", 8, 9, {}, true},
                      LayerCase{"PairOff", 8, 9, {{8, 9}}, false},
                      LayerCase{"PairOffTheOtherWayRound", 8, 9, {{9, 8}}, false},
                      LayerCase{"OtherPairOff", 8, 9, {{8, 10}}, true},
                      LayerCase{"SameLayerOff", 4, 4, {{4, 4}}, false},
                      LayerCase{"HighLayersOff", 20, 31, {{20, 31}}, false},
                      LayerCase{"HighLayerNeighbourOff", 20, 31, {{20, 30}, {21, 31}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsLayers, SwitchingOffRefreshesContactsOfRestingBodies) {
    TestScene t;
    Object& ground = t.box("ground", {0, 0, 0}, {10, 1});
    ground.setLayer(8);
    Object& ball = t.ball("ball", {0, 2, 0});
    ball.setLayer(9);
    Object& other = t.ball("other", {3, 2, 0});
    other.setLayer(10);
    t.seconds(3);  // both asleep on the ground
    ASSERT_NEAR(ball.position().y, 1.0f, 0.03f);
    t.physics().setLayersCollide(9, 8, false);
    EXPECT_FALSE(t.physics().layersCollide(8, 9));
    EXPECT_TRUE(t.physics().layersCollide(8, 10));
    t.seconds(1);
    EXPECT_LT(ball.position().y, -1.0f);
    EXPECT_NEAR(other.position().y, 1.0f, 0.03f);
    // A layer change of the object refreshes its filter as well, of a body or of a static collider.
    other.setLayer(9);
    t.seconds(1);
    EXPECT_LT(other.position().y, -1.0f);
    Object& shelf = t.box("shelf", {20, 0, 0}, {4, 1});
    Object& third = t.ball("third", {20, 1.5f, 0});
    t.seconds(2);
    ASSERT_NEAR(third.position().y, 1.0f, 0.03f);
    shelf.setLayer(8);
    third.setLayer(9);
    t.seconds(1);
    EXPECT_LT(third.position().y, -1.0f);
}

TEST(PhysicsLayers, StaticLayerChangeUnderASleepingBody) {
    TestScene t;
    t.physics().setLayersCollide(0, 8, false);
    Object& shelf = t.box("shelf", {0, 0, 0}, {4, 1});
    Object& ball = t.ball("ball", {0, 1.5f, 0});
    t.seconds(2);
    ASSERT_NEAR(ball.position().y, 1.0f, 0.03f);
    shelf.setLayer(8);  // only the static side is refiltered
    t.seconds(1);
    EXPECT_LT(ball.position().y, -1.0f);
}

// ---- events ----

TEST(PhysicsEvents, TriggerEnterAndStayReachBothObjects) {
    TestScene t;
    Object& zone = t.box("zone", {0, 0, 0}, {4, 2});
    zone.collider()->setTrigger(true);
    Object& ball = t.ball("ball", {0, 2, 0}, 0.25f);
    ContactLog& zoneLog = logOn(zone);
    ContactLog& ballLog = logOn(ball);
    t.seconds(0.5);
    ASSERT_EQ(zoneLog.count("enter", &ball), 1);
    EXPECT_EQ(ballLog.count("enter", &zone), 1);
    EXPECT_EQ(zoneLog.count("collision"), 0);
    EXPECT_EQ(zoneLog.first("enter")->otherCollider, ball.collider());
    // Told after the step: the ball already stood inside (its top below the zone's top at 1).
    EXPECT_LT(ballLog.first("enter")->selfPosition.y, 1.25f);
    int staysBefore = zoneLog.count("stay", &ball);
    t.frames(6);  // 5 steps, all inside
    EXPECT_EQ(zoneLog.count("stay", &ball), staysBefore + 5);
    EXPECT_EQ(ballLog.count("stay", &zone), zoneLog.count("stay", &ball));
    EXPECT_EQ(zoneLog.log.front().kind, "enter");
    uint64_t entered = zoneLog.log.front().frame;
    for (auto& e : zoneLog.log) {  // a stay means it was touching before this step and still is
        if (e.kind == "stay") {
            EXPECT_GT(e.frame, entered);
        }
    }

    t.seconds(2);  // fallen through and gone
    ASSERT_LT(ball.position().y, -3.0f);
    int stays = zoneLog.count("stay");
    t.seconds(0.5);
    EXPECT_EQ(zoneLog.count("stay"), stays);
    EXPECT_EQ(zoneLog.count("enter"), 1);
}

TEST(PhysicsEvents, CollisionBeginCarriesPointsAndRelativeVelocity) {
    TestScene t;
    Object& ground = t.box("ground", {0, 0, 0}, {10, 1});
    Object& ball = t.ball("ball", {2, 3, 0});  // falls 2 units to touch at y = 0.5
    ContactLog& groundLog = logOn(ground);
    ContactLog& ballLog = logOn(ball);
    t.seconds(3);  // lands and rests
    ASSERT_EQ(ballLog.count("collision", &ground), 1);
    ASSERT_EQ(groundLog.count("collision", &ball), 1);
    EXPECT_EQ(ballLog.count("enter"), 0);
    const auto& hit = *ballLog.first("collision");
    ASSERT_FALSE(hit.points.empty());
    EXPECT_NEAR(hit.points[0].x, 2.0f, 0.05f);
    EXPECT_NEAR(hit.points[0].y, 0.5f, 0.1f);
    float impact = std::sqrt(2 * 9.81f * 2);  // 6.26
    EXPECT_NEAR(hit.relativeVelocity.y, impact, 0.6f);  // the ground's velocity minus the ball's
    EXPECT_NEAR(hit.relativeVelocity.x, 0.0f, 1e-3f);
    const auto& seen = *groundLog.first("collision");
    EXPECT_NEAR(seen.relativeVelocity.y, -hit.relativeVelocity.y, 1e-5f);
    EXPECT_EQ(seen.points.size(), hit.points.size());
}

TEST(PhysicsEvents, RebuildingACollidersFixtureBeginsNothingNew) {
    TestScene t;
    Object& ground = t.box("ground", {0, 0, 0}, {4, 1});
    Object& zone = t.box("zone", {0, 1, 0}, {3, 2});
    zone.collider()->setTrigger(true);
    Object& ball = t.ball("ball", {0, 1.5f, 0});
    ContactLog& log = logOn(ball);
    t.seconds(1);
    ASSERT_EQ(log.count("collision", &ground), 1);
    ASSERT_EQ(log.count("enter", &zone), 1);
    int stays = log.count("stay", &zone);
    // Both grow every frame, as a tree's pieces do; the ball keeps touching them throughout.
    for (int i = 1; i <= 30; ++i) {
        ground.setLocalScale({1 + 0.02f * i, 1, 1});
        zone.setLocalScale({1 + 0.02f * i, 1, 1});
        t.frames(1);
    }
    EXPECT_EQ(log.count("collision", &ground), 1);
    EXPECT_EQ(log.count("enter", &zone), 1);
    EXPECT_EQ(log.count("stay", &zone), stays + 25);  // one for each of the 25 steps
    EXPECT_NEAR(ball.position().y, 1.0f, 0.03f);
    // Its shape moved off the ball in one go, the zone is left for good, and entered anew on return.
    zone.collider()->offset = {0, 5};
    zone.colliderEdited();
    t.frames(2);
    stays = log.count("stay", &zone);
    t.frames(5);
    EXPECT_EQ(log.count("stay", &zone), stays);
    zone.collider()->offset = {0, 0};
    zone.colliderEdited();
    t.frames(2);
    EXPECT_EQ(log.count("enter", &zone), 2);
}

TEST(PhysicsEvents, OnlyEnabledStartedBehavioursHear) {
    TestScene t;
    t.box("ground", {0, 0, 0}, {10, 1});
    Object& ball = t.ball("ball", {0, 1.2f, 0});
    ContactLog& on = logOn(ball);
    ContactLog& off = logOn(ball);
    off.setEnabled(false);
    t.seconds(1);
    EXPECT_EQ(on.count("collision"), 1);
    EXPECT_TRUE(off.log.empty());
}

TEST(PhysicsEvents, TriggerFlagFlippedAtRunTime) {
    TestScene t;
    Object& lid = t.box("lid", {0, 0, 0}, {10, 1});
    Object& ball = t.ball("ball", {0, 1.5f, 0});
    ContactLog& ballLog = logOn(ball);
    t.seconds(2);
    ASSERT_NEAR(ball.position().y, 1.0f, 0.03f);
    ASSERT_EQ(ballLog.count("collision", &lid), 1);
    lid.collider()->setTrigger(true);  // the resting ball is now inside a trigger
    t.frames(3);
    EXPECT_EQ(ballLog.count("enter", &lid), 1);
    t.seconds(1);
    EXPECT_LT(ball.position().y, -2.0f);
    // And back: a solid lid again stops the next ball.
    lid.collider()->setTrigger(false);
    Object& next = t.ball("next", {3, 1.5f, 0});
    t.seconds(2);
    EXPECT_NEAR(next.position().y, 1.0f, 0.03f);
}

// A quiet trigger is there for queries: what falls through it tells neither side; a solid quiet
// collider (a segment lying level) is solid as any. Flipped to a trigger it turns quiet.
TEST(PhysicsEvents, AQuietTriggerTouchesNothingButQueriesFindIt) {
    TestScene t;
    Object& quiet = t.box("quiet", {-3, 0, 0}, {4, 2});
    quiet.collider()->setTrigger(true);
    quiet.collider()->quiet = true;
    Object& heard = t.box("heard", {3, 0, 0}, {4, 2});
    heard.collider()->setTrigger(true);
    Object& throughQuiet = t.ball("throughQuiet", {-3, 2, 0}, 0.25f);
    Object& throughHeard = t.ball("throughHeard", {3, 2, 0}, 0.25f);
    ContactLog& quietLog = logOn(quiet);
    ContactLog& ballLog = logOn(throughQuiet);
    ContactLog& heardLog = logOn(heard);
    t.frames(2);
    EXPECT_EQ(hitAt(t, {-3, 0}), &quiet);
    t.seconds(2);
    EXPECT_LT(throughQuiet.position().y, -3.0f) << "fallen through";
    EXPECT_TRUE(quietLog.log.empty());
    EXPECT_TRUE(ballLog.log.empty());
    EXPECT_GT(heardLog.count("stay", &throughHeard), 0);

    Object& lid = t.box("lid", {10, 0, 0}, {10, 1});
    lid.collider()->quiet = true;
    Object& ball = t.ball("ball", {10, 1.5f, 0});
    ContactLog& onLid = logOn(ball);
    t.seconds(2);
    ASSERT_NEAR(ball.position().y, 1.0f, 0.03f) << "resting on the solid lid";
    EXPECT_EQ(onLid.count("collision", &lid), 1);
    lid.collider()->setTrigger(true);
    t.seconds(1);
    EXPECT_LT(ball.position().y, -2.0f);
    EXPECT_EQ(onLid.count("enter", &lid), 0);
}

// ---- disabled and inactive ----

struct OffCase {
    const char* name;
    std::function<void(Object& target, Object& parent, bool on)> set;
    friend void PrintTo(const OffCase& c, std::ostream* os) { *os << c.name; }
};

class PhysicsSwitchedOff : public ::testing::TestWithParam<OffCase> {};

TEST_P(PhysicsSwitchedOff, TakesPartInNothingUntilBack) {
    TestScene t;
    Object& holder = t.scene.create("holder");
    Object& ground = t.box("ground", {0, 0, 0}, {10, 1}, &holder);
    ContactLog& log = logOn(ground);
    Object& ball = t.ball("ball", {0, 1.5f, 0});
    t.seconds(2);
    ASSERT_NEAR(ball.position().y, 1.0f, 0.03f);
    ASSERT_EQ(hitAt(t, {-2, 0}), &ground);

    GetParam().set(ground, holder, false);
    EXPECT_EQ(hitAt(t, {-2, 0}), nullptr);
    for (Collider* c : t.physics().queryCircle({0, 0}, 3, kAllLayers)) EXPECT_NE(c, ground.collider());
    size_t heard = log.log.size();
    t.seconds(1);
    EXPECT_LT(ball.position().y, -1.0f);  // fell through
    EXPECT_EQ(log.log.size(), heard);

    GetParam().set(ground, holder, true);
    EXPECT_EQ(hitAt(t, {-2, 0}), &ground);
    Object& next = t.ball("next", {-2, 1.5f, 0});
    t.seconds(2);
    EXPECT_NEAR(next.position().y, 1.0f, 0.03f);
    EXPECT_EQ(log.count("collision", &next), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhysicsSwitchedOff,
    ::testing::Values(OffCase{"ColliderDisabled", [](Object& o, Object&, bool on) { o.collider()->setEnabled(on); }},
                      OffCase{"ObjectInactive", [](Object& o, Object&, bool on) { o.setActive(on); }},
                      OffCase{"ParentInactive", [](Object&, Object& p, bool on) { p.setActive(on); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsSwitchedOff, InactiveBodyStaysPutAndIsNotHit) {
    TestScene t;
    Object& ball = t.ball("ball", {0, 5, 0});
    ball.setActive(false);
    t.seconds(1);
    EXPECT_EQ(ball.position().y, 5.0f);
    EXPECT_EQ(hitAt(t, {0, 5}), nullptr);
    ball.setActive(true);
    EXPECT_EQ(hitAt(t, {0, 5}), &ball);
    t.seconds(0.5);
    EXPECT_LT(ball.position().y, 4.0f);
}

// ---- queries ----

struct Stack {
    TestScene t;
    Object* far;    // z 5
    Object* mid;    // z 3
    Object* near;   // z -1
    Object* twin;   // z -1, made later than near
    Object* hidden; // z -4 on the layer left out of default queries
    Stack() {
        far = &t.box("far", {0, 0, 5}, {2, 2});
        mid = &t.box("mid", {0, 0, 3}, {2, 2});
        near = &t.box("near", {0, 0, -1}, {2, 2});
        twin = &t.box("twin", {0.5f, 0, -1}, {2, 2});
        hidden = &t.box("hidden", {0, 0, -4}, {2, 2});
        hidden->setLayer(kIgnoreQueryLayer);
        near->setLayer(6);
    }
};

struct PointCase {
    const char* name;
    Vec2 at;
    uint32_t mask;
    float minDepth, maxDepth;
    std::function<bool(Object&)> accept;
    const char* expected;  // name, or null for nothing
    friend void PrintTo(const PointCase& c, std::ostream* os) { *os << c.name; }
};

class PhysicsQueryPoint : public ::testing::TestWithParam<PointCase> {};

TEST_P(PhysicsQueryPoint, PicksTheNearestThatQualifies) {
    const PointCase& p = GetParam();
    Stack s;
    Collider* c = s.t.physics().queryPoint(p.at, p.mask, p.minDepth, p.maxDepth, p.accept);
    Object* o = c ? s.t.physics().ownerOf(c) : nullptr;
    if (!p.expected) {
        EXPECT_EQ(o, nullptr) << o->name();
    } else {
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->name(), p.expected);
        EXPECT_EQ(c, o->collider());
    }
}

constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, PhysicsQueryPoint,
    ::testing::Values(
        PointCase{"LowestZLaterWinsTie", {0.2f, 0}, kDefaultQueryMask, -kInf, kInf, {}, "twin"},
        PointCase{"BeyondTheTwin", {-0.9f, 0}, kDefaultQueryMask, -kInf, kInf, {}, "near"},
        PointCase{"IgnoreLayerIncludedWhenAsked", {0.2f, 0}, kAllLayers, -kInf, kInf, {}, "hidden"},
        PointCase{"MaskLeavesOutALayer", {-0.9f, 0}, kDefaultQueryMask & ~(1u << 6), -kInf, kInf, {}, "mid"},
        PointCase{"DepthRange", {0.2f, 0}, kDefaultQueryMask, 0, 4, {}, "mid"},
        PointCase{"DepthRangeInclusive", {0.2f, 0}, kDefaultQueryMask, 5, 5, {}, "far"},
        PointCase{"NothingInRange", {0.2f, 0}, kDefaultQueryMask, 6, kInf, {}, nullptr},
        PointCase{"Accept", {0.2f, 0}, kDefaultQueryMask, -kInf, kInf,
                  [](Object& o) { return o.name() != "twin" && o.name() != "near"; }, "mid"},
        PointCase{"Outside", {3, 0}, kAllLayers, -kInf, kInf, {}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsQuery, QueryPointSeesTriggersAndBodies) {
    TestScene t;
    Object& zone = t.box("zone", {0, 0, 2}, {2, 2});
    zone.collider()->setTrigger(true);
    Object& ball = t.ball("ball", {0, 0, 1});
    EXPECT_EQ(hitAt(t, {0, 0}), &ball);
    EXPECT_EQ(hitAt(t, {0.8f, 0.8f}), &zone);
}

// A particle asks whether the collider a query found contains a point, without a second query:
// the answer must be the query's own for that collider alone, whatever its shape and placing,
// static, turned, on a body or a trigger.
TEST(PhysicsQuery, ContainsAnswersAsAPointQueryOnThatColliderAlone) {
    TestScene t;
    Object& plain = t.box("plain", {-6, 0, 0}, {2, 1});
    Object& turned = t.box("turned", {0, 0, 0}, {3, 0.5f});
    turned.setEuler({0, 0, 35});
    Object& zone = t.box("zone", {-6, 4, 0}, {1.5f, 1.5f});
    zone.collider()->setTrigger(true);
    Object& ball = t.ball("ball", {6, 1, 0}, 0.8f);
    Object& wedge = t.scene.create("wedge");
    Collider& c = wedge.addCollider();
    c.kind = ColliderKind::Polygon;
    c.points = {{0, 0}, {2, 0}, {0, 2}};
    wedge.setPosition({3, -4, 0});
    wedge.setEuler({0, 0, 180});
    t.frames(20);  // the ball has fallen some way: it is seen where the step left it
    Physics& physics = t.scene.physics();
    for (Object* o : {&plain, &turned, &zone, &ball, &wedge}) {
        const Vec2 centre = o->position().xy();
        int inside = 0;
        for (float dx = -2.5f; dx <= 2.5f; dx += 0.125f)
            for (float dy = -2.5f; dy <= 2.5f; dy += 0.125f) {
                const Vec2 p = centre + Vec2{dx, dy};
                const bool queried = physics.queryPoint(p, kAllLayers, -1e9f, 1e9f, [o](Object& x) { return &x == o; }) != nullptr;
                EXPECT_EQ(physics.contains(*o->collider(), p), queried) << o->name() << " at " << p.x << ", " << p.y;
                inside += queried ? 1 : 0;
            }
        EXPECT_GT(inside, 10) << o->name() << ": the grid reaches into it";
    }
}

TEST(PhysicsQuery, QueryCircleListsOverlapsNearestFirst) {
    Stack s;
    s.t.box("aside", {3.4f, 0, -9}, {1, 1});  // its edge 0.1 beyond the circle's, nearest of all
    s.t.box("touching", {-3, 0, 0}, {1, 1});  // reaches to 2.5
    auto names = [&](std::vector<Collider*> cs) {
        std::vector<std::string> out;
        for (auto* c : cs) out.push_back(s.t.physics().ownerOf(c)->name());
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(s.t.physics().queryCircle({0, 0}, 2.8f)), (V{"twin", "near", "touching", "mid", "far"}));
    EXPECT_EQ(names(s.t.physics().queryCircle({0, 0}, 2.8f, kAllLayers, 0)), (V{"touching", "mid", "far"}));
    EXPECT_EQ(names(s.t.physics().queryCircle({-3, 0}, 0.1f)), (V{"touching"}));
}

// ---- bodies added and removed at run time ----

TEST(PhysicsRunTimeBody, AddingABodyTakesTheCollidersBeneathAsOnePiece) {
    TestScene t;
    t.box("ground", {0, 0, 0}, {40, 1});
    // A tree standing on a stump: a trunk of two segments and a side branch, all static.
    Object& tree = t.scene.create("tree");
    tree.setPosition({0, 3, 0});
    Object& low = t.box("low", {0, 0, 0}, {0.4f, 2}, &tree);
    Object& high = t.box("high", {0, 2, 0}, {0.4f, 2}, &low);
    Object& branch = t.box("branch", {0.8f, 0.5f, 0}, {1.2f, 0.2f}, &high);
    Object& stump = t.box("stump", {8, 1.5f, 0}, {1, 2});  // something else standing by
    t.seconds(1);
    EXPECT_EQ(low.position().y, 3.0f);  // nothing falls while it stands
    EXPECT_EQ(hitAt(t, {0.8f, 5.5f}), &branch);
    EXPECT_EQ(t.physics().bodyCount(), 0u);  // static colliders standing still share bodies

    Body& b = tree.addBody();  // felled
    b.mass = 10;
    b.angularVelocity = 30;  // topples to the left, the branch up
    t.frames(2);
    EXPECT_EQ(t.physics().bodyCount(), 1u);
    Vec2 lowToBranch = branch.position().xy() - low.position().xy();
    float span = lowToBranch.length();
    t.seconds(0.5);
    EXPECT_LT(low.position().y, 2.5f);
    EXPECT_LT(tree.position().y, 2.5f);
    EXPECT_NEAR((branch.position().xy() - low.position().xy()).length(), span, 1e-3f);  // rigid
    EXPECT_NEAR((high.position().xy() - low.position().xy()).length(), 2.0f, 1e-3f);
    EXPECT_NE(hitAt(t, {0.8f, 5.5f}), &branch);  // the branch is no longer where it stood
    EXPECT_EQ(hitAt(t, branch.position().xy()), &branch);
    EXPECT_EQ(stump.position().y, 1.5f);

    t.seconds(4);  // down on the ground
    for (Object* seg : {&low, &high}) EXPECT_LT(seg->position().y, 1.0f) << seg->name();
    EXPECT_GT(low.position().y, 0.4f);  // lying on it, not through it

    // Taking the body away leaves the pieces standing where they lie.
    Vec3 lying = high.position();
    tree.removeBody();
    t.seconds(1);
    EXPECT_EQ(high.position().x, lying.x);
    EXPECT_EQ(high.position().y, lying.y);
    EXPECT_EQ(hitAt(t, high.position().xy()), &high);
    EXPECT_EQ(t.physics().bodyCount(), 0u);
}

TEST(PhysicsRunTimeBody, ColliderMovedWithinItsBodyIsRebuilt) {
    TestScene t;
    Object& cart = t.scene.create("cart");
    cart.addBody().gravityScale = 0;
    Object& wheel = t.box("wheel", {1, 0, 0}, {0.5f, 0.5f}, &cart);
    t.frames(2);
    EXPECT_EQ(hitAt(t, {1, 0}), &wheel);
    wheel.setLocalPosition({-1, 0, 0});
    EXPECT_EQ(hitAt(t, {-1, 0}), &wheel);
    EXPECT_EQ(hitAt(t, {1, 0}), nullptr);
}

TEST(PhysicsRunTimeBody, RemovingAColliderLeavesNoFixture) {
    TestScene t;
    Object& ground = t.box("ground", {0, 0, 0}, {10, 1});
    Object& ball = t.ball("ball", {0, 1.5f, 0});
    t.seconds(1);
    ground.removeCollider();
    EXPECT_EQ(hitAt(t, {0, 0}), nullptr);
    t.seconds(1);
    EXPECT_LT(ball.position().y, -1.0f);
    ball.removeCollider();  // a body without a shape still falls
    t.frames(2);
    EXPECT_EQ(t.physics().bodyCount(), 1u);
    float y = ball.position().y;
    t.seconds(0.5);
    EXPECT_LT(ball.position().y, y - 1);
}

TEST(PhysicsRunTimeBody, WithItsShapesOffTheDefaultBodyFallsThroughAndGoesWithItsPiecesLater) {
    TestScene t;
    t.box("ground", {0, 0, 0}, {40, 1});
    Object& stump = t.box("stump", {0, 1.5f, 0}, {0.5f, 2});
    Object& piece = t.scene.create("piece", &stump);
    piece.setPosition({0, 2.5f, 0});
    Object& wood = t.box("wood", {0, 1, 0}, {0.4f, 2}, &piece);
    Object& head = t.ball("head", {0.5f, 4, 0});  // a round trigger stays on
    head.removeBody();
    head.collider()->setTrigger(true);
    head.setParent(&piece, true);
    t.frames(2);
    wood.collider()->setEnabled(false);
    piece.setParent(nullptr, true);
    piece.addBody();  // as made: mass 1, gravity 1, simulated
    t.scene.destroy(piece, 2);
    ObjectRef woodRef = &wood, headRef = &head;
    t.seconds(1.5);
    EXPECT_LT(wood.position().y, -2.0f) << "the ground does not hold what has no solid shape on";
    EXPECT_TRUE(head.collider()->enabled());
    EXPECT_EQ(stump.position().y, 1.5f);
    t.seconds(0.6);
    EXPECT_FALSE(woodRef.alive());
    EXPECT_FALSE(headRef.alive());
    EXPECT_EQ(t.physics().bodyCount(), 0u);
    EXPECT_EQ(hitAt(t, {0, 1.5f}), &stump);
}

TEST(PhysicsRunTimeBody, WithEveryShapeOffTheBodyStillHasItsMassAndFalls) {
    TestScene t;
    Object& piece = t.scene.create("piece");
    piece.setPosition({0, 5, 0});
    Object& wood = t.box("wood", {0, 1, 0}, {0.4f, 2}, &piece);
    t.frames(1);
    wood.collider()->setEnabled(false);
    piece.addBody();
    t.seconds(1);
    EXPECT_LT(piece.position().y, 1.0f) << "a body with nothing to spread its mass over falls all the same";
}

// ---- destruction ----

TEST(PhysicsDestroy, InTheMiddleOfContactsDropsItsEvents) {
    TestScene t;
    Object& ground = t.box("ground", {0, 0, 0}, {20, 1});
    Object& zone = t.box("zone", {0, 1, 0}, {20, 2});
    zone.collider()->setTrigger(true);
    ContactLog& zoneLog = logOn(zone);
    ContactLog& groundLog = logOn(ground);
    std::vector<Object*> balls;
    std::vector<std::shared_ptr<Heard>> logs;
    for (int i = 0; i < 8; ++i) {
        balls.push_back(&t.ball("ball" + std::to_string(i), {-7.0f + 2 * i, 1.5f, 0}, 0.4f));
        logs.push_back(logOn(*balls.back()).heard);
    }
    Object& bomb = t.ball("bomb", {9.5f, 6, 0}, 0.3f);
    // The bomb's landing, a begin event, comes before the step's stays: destroying the even balls
    // in its handler must drop their stays that are already waiting. The ground also moves and
    // queries in its handlers, which it may since the step is over by then.
    uint64_t blast = 0;
    groundLog.react = [&](const std::string& kind, const Contact& c) {
        if (kind != "collision") return;
        if (c.other == &bomb) {
            blast = t.scene.frameCount();
            for (int i = 0; i < 8; i += 2) t.scene.destroy(*balls[i]);
        } else {
            c.other->setPosition(c.other->position() + Vec3{0, 0.01f, 0});
            t.physics().queryPoint(c.other->position().xy());
        }
    };
    t.seconds(2);
    ASSERT_NE(blast, 0u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(logs[i]->count("enter", &zone), 1) << i;
        EXPECT_GT(logs[i]->count("stay", &zone), 10) << i;
        if (i % 2 == 1) continue;
        for (auto& e : logs[i]->log) EXPECT_LT(e.frame, blast) << i;
    }
    int lateStays = 0;
    for (auto& e : zoneLog.log) lateStays += e.frame >= blast && !e.other.alive() && e.kind == "stay";
    EXPECT_EQ(lateStays, 0);
    EXPECT_GT(zoneLog.count("stay"), 0);
    EXPECT_EQ(zoneLog.heard->sawDestroyed, 0);
    EXPECT_EQ(groundLog.heard->sawDestroyed, 0);
    for (auto& l : logs) EXPECT_EQ(l->sawDestroyed, 0);
    EXPECT_EQ(groundLog.count("collision", &bomb), 1);

    // Destroy things while they touch and while their events wait: the trigger with its stays,
    // and a body carrying child colliders.
    Object& raft = t.scene.create("raft");
    raft.setPosition({0, 1.5f, 0});
    raft.addBody();
    Object& plank = t.box("plank", {0, 0, 0}, {3, 0.2f}, &raft);
    t.box("mast", {0, 1, 0}, {0.2f, 2}, &raft);
    ContactLog& raftLog = logOn(plank);
    t.seconds(1);
    EXPECT_GT(raftLog.count("stay", &zone), 0);
    size_t before = raftLog.log.size();
    t.scene.destroy(zone);
    t.frames(2);
    EXPECT_EQ(raftLog.log.size(), before);
    t.scene.destroy(raft);
    t.scene.destroy(bomb);
    for (int i = 1; i < 8; i += 2) t.scene.destroy(*balls[i]);
    t.frames(3);
    EXPECT_EQ(t.physics().bodyCount(), 0u);  // nothing left behind but the static ground
    EXPECT_EQ(hitAt(t, {0, 0}), &ground);
    EXPECT_EQ(hitAt(t, {0, 1.5f}, kAllLayers), nullptr);

    // Slots are reused: a new object at the same place is found as itself.
    Object& fresh = t.box("fresh", {0, 2, 0}, {1, 1});
    EXPECT_EQ(hitAt(t, {0, 2}), &fresh);
}

TEST(PhysicsDestroy, BodyDestroyedWithItsEventsBuffered) {
    TestScene t;
    Object& ground = t.box("ground", {0, 0, 0}, {10, 1});
    Object& a = t.ball("a", {0, 1.2f, 0});
    Object& b = t.ball("b", {2, 1.2f, 0});
    ContactLog& groundLog = logOn(ground);
    // Whoever hears of a landing first destroys both balls; the second landing must not arrive.
    groundLog.react = [&](const std::string&, const Contact&) {
        t.scene.destroy(a);
        t.scene.destroy(b);
    };
    t.seconds(1);
    EXPECT_EQ(groundLog.count("collision"), 1);
    EXPECT_EQ(t.scene.objectCount(), 1u);
    EXPECT_EQ(t.physics().bodyCount(), 0u);
}

}  // namespace
}  // namespace wl

namespace wl::test {
namespace {

// An eater takes a caught body's collider away and holds the body still; let go, it falls again.
TEST(PhysicsBody, WithoutItsColliderStillFallsAndTakesAForce) {
    TestScene t;
    Object& ball = t.ball("ball", {0, 5, 0});
    t.frames(3);
    ball.body()->velocity = {0, 0};
    ball.body()->simulated = false;
    ball.removeCollider();
    t.frames(10);
    ball.setPosition({2, 5, 0});
    t.frames(3);
    EXPECT_EQ(ball.position().x, 2);
    EXPECT_EQ(ball.position().y, 5) << "held while not simulated";
    ball.body()->simulated = true;
    t.physics().addForce(ball, {-50, 0});
    t.frames(12);
    EXPECT_LT(ball.position().x, 2) << "the force moved it";
    EXPECT_LT(ball.position().y, 4.8f) << "falling again";
}

}  // namespace
}  // namespace wl::test
