// Static colliders that move wake what they reach: through their contacts, and, when some body
// sleeps, by looking for sleeping bodies they now overlap without a contact yet. A moving trigger
// pushes nothing and wakes nothing, yet tells of what comes inside it; one that appears wakes what
// lies inside it already, to tell of it. A query sees bodies switched off or on since the step as
// they are now.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/behaviour.h"
#include "test_scene.h"

namespace wl::test {
namespace {

// A ball at rest on the ground; a post that keeps swaying far off jumps into it.
float ballXAfterThePostJumpsIn(bool ballSleeps, bool postSways) {
    TestScene t;
    t.physics().setSleeping(ballSleeps);
    t.box("ground", {0, -0.5f, 0}, {20, 1});
    Object& ball = t.ball("ball", {0, 0.5f, 0}, 0.5f);
    Object& post = t.box("post", {-6, 1, 0}, {0.5f, 2});
    for (int i = 0; i < 120; ++i) {  // swaying, it keeps a body of its own; standing, it goes on a shelf
        if (postSways) post.setPosition({-6 + 0.01f * float(i % 2), 1, 0});
        t.frames(1);
    }
    EXPECT_EQ(t.physics().awake(ball), !ballSleeps);
    post.setPosition({-0.6f, 1, 0});  // over the ball's left side, where it had no contact
    t.seconds(1);
    return ball.world().tx;
}

TEST(PhysicsStaticMoves, APostJumpingIntoABallPushesItOutAsleepOrAwake) {
    // Pushed clear: the post's right side is at -0.35, the ball's radius 0.5.
    for (bool sleeps : {true, false})
        for (bool sways : {true, false})
            EXPECT_NEAR(ballXAfterThePostJumpsIn(sleeps, sways), 0.15f, 0.02f)
                << (sleeps ? "asleep" : "awake") << ", " << (sways ? "swaying" : "standing") << " post";
}

TEST(PhysicsStaticMoves, ASleepingBodyBetweenMovingCollidersOfOneGroupSleepsOn) {
    TestScene t;
    t.box("ground", {0, -0.5f, 0}, {20, 1});
    Object& ball = t.ball("ball", {0, 0.5f, 0}, 0.5f);
    // Two posts under one parent: their group's bounds take in the ball, neither post reaches it.
    Object& gate = t.scene.create("gate");
    t.box("left", {-3, 1, 0}, {0.5f, 2}, &gate);
    t.box("right", {3, 1, 0}, {0.5f, 2}, &gate);
    Object& lintel = t.box("lintel", {0, 4, 0}, {7, 0.5f}, &gate);
    for (int i = 0; i < 150; ++i) {
        gate.setPosition({0.01f * float(i % 2), 0, 0});
        t.frames(1);
    }
    EXPECT_FALSE(t.physics().awake(ball)) << "woken by a group that never came near it";
    lintel.setLocalPosition({0, 1.2f, 0});  // now over the ball
    t.frames(2);
    EXPECT_TRUE(t.physics().awake(ball));
}

// Counts the trigger events its object is told of.
class Entries : public Behaviour {
public:
    const char* className() const override { return "Entries"; }
    int entered = 0, stayed = 0;
    void onTriggerEnter(const Contact&) override { ++entered; }
    void onTriggerStay(const Contact&) override { ++stayed; }
};

TEST(PhysicsStaticMoves, ATriggerPassingOverASleepingBallTellsOfItAndLeavesItAsleep) {
    TestScene t;
    t.box("ground", {0, -0.5f, 0}, {20, 1});
    Object& ball = t.ball("ball", {0, 0.5f, 0}, 0.5f);
    Entries& heard = static_cast<Entries&>(ball.addBehaviour(std::make_unique<Entries>()));
    Object& walker = t.box("walker", {-6, 1, 0}, {1, 2});
    walker.collider()->setTrigger(true);
    t.seconds(2);
    ASSERT_FALSE(t.physics().awake(ball));
    const Vec3 resting = ball.position();
    for (int i = 0; i < 240; ++i) {  // walks across the ball at three units a second
        walker.setPosition({-6 + 3 * float(i) / 60, 1, 0});
        t.frames(1);
        EXPECT_FALSE(t.physics().awake(ball)) << "frame " << i;
    }
    EXPECT_EQ(heard.entered, 1);
    EXPECT_GT(heard.stayed, 0);
    EXPECT_EQ(ball.position(), resting) << "never stirred";
}

// Snow settling on a ball at rest: a trigger made where a sleeping body already lies, or switched
// on there, tells of it in the next step, and goes on telling while the body sleeps again.
TEST(PhysicsStaticMoves, ATriggerThatAppearsOverASleepingBallTellsOfItAtOnce) {
    for (bool made : {true, false}) {
        SCOPED_TRACE(made ? "made there" : "switched on there");
        TestScene t;
        t.box("ground", {0, -0.5f, 0}, {20, 1});
        Object& ball = t.ball("ball", {0, 0.5f, 0}, 0.5f);
        Entries& heard = static_cast<Entries&>(ball.addBehaviour(std::make_unique<Entries>()));
        Object* pile = nullptr;
        if (!made) {
            pile = &t.box("pile", {0, 1, 0}, {0.5f, 0.5f});
            pile->collider()->setTrigger(true);
            pile->collider()->setEnabled(false);
        }
        t.seconds(2);
        ASSERT_FALSE(t.physics().awake(ball));
        const Vec3 resting = ball.position();
        if (made) {
            pile = &t.box("pile", {0, 1, 0}, {0.5f, 0.5f});
            pile->collider()->setTrigger(true);
        } else {
            pile->collider()->setEnabled(true);
        }
        t.frames(2);
        EXPECT_EQ(heard.entered, 1);
        t.seconds(2);
        ASSERT_FALSE(t.physics().awake(ball)) << "asleep again";
        const int stayed = heard.stayed;
        t.frames(3);
        EXPECT_EQ(heard.stayed, stayed + 3) << "a stay every step while it lies there";
        EXPECT_EQ(heard.entered, 1) << "told once";
        EXPECT_NEAR(ball.position().y, resting.y, 1e-4f) << "woken, not moved";
    }
}

TEST(PhysicsQueries, ABodySwitchedOffOrOnSinceTheStepIsSeenAsItIsNow) {
    TestScene t;
    Object& ball = t.ball("ball", {0, 0, 0}, 0.5f);
    ball.body()->gravityScale = 0;
    t.frames(2);
    ASSERT_NE(t.physics().queryPoint({0, 0}), nullptr);
    ball.body()->simulated = false;
    EXPECT_EQ(t.physics().queryPoint({0, 0}), nullptr) << "off before the next step";
    t.frames(2);
    EXPECT_EQ(t.physics().queryPoint({0, 0}), nullptr);
    ball.body()->simulated = true;
    EXPECT_EQ(t.physics().queryPoint({0, 0}), ball.collider()) << "back before the next step";
    ball.setActive(false);
    EXPECT_EQ(t.physics().queryPoint({0, 0}), nullptr);
    ball.setActive(true);
    EXPECT_EQ(t.physics().queryPoint({0, 0}), ball.collider());
}

}  // namespace
}  // namespace wl::test
