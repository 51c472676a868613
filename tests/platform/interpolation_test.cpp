// Bodies are drawn between their last two physics steps, so that at 60 frames a second over 50
// steps a second what falls moves on every frame; gameplay still sees only the simulated state.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_scene.h"

namespace wl::test {
namespace {

TEST(DrawInterpolation, AFallingBodyIsDrawnLowerOnEveryFrameWhileGameplaySeesTheSteps) {
    TestScene t;
    Object& ball = t.ball("nut", {0, 10, 0}, 0.25f);
    Object& cap = t.scene.create("cap", &ball);  // what a body carries is drawn with it
    cap.setLocalPosition({0, 0.3f, 0});
    t.frames(3);  // under way, so that every step moves it

    float lastDrawn = t.scene.drawMatrix(ball).ty, lastSimulated = ball.world().ty;
    int framesWithoutStep = 0;
    for (int f = 0; f < 60; ++f) {
        t.frames(1);
        WorldTransform drawn = t.scene.drawMatrix(ball);
        float simulated = ball.world().ty;
        EXPECT_LT(drawn.ty, lastDrawn) << "frame " << f << ": the drawn body stood still";
        // Between the last two steps: never ahead of the simulation, never behind the step before.
        EXPECT_GE(drawn.ty, simulated - 1e-5f) << "frame " << f;
        EXPECT_NEAR(t.scene.drawMatrix(cap).ty - drawn.ty, 0.3f, 1e-4f) << "frame " << f;
        if (simulated == lastSimulated) ++framesWithoutStep;
        lastDrawn = drawn.ty;
        lastSimulated = simulated;
    }
    EXPECT_EQ(framesWithoutStep, 10) << "one frame in six has no physics step";
}

TEST(DrawInterpolation, AskingWhereToDrawChangesNothingInTheSimulation) {
    auto fall = [](bool drawEveryFrame) {
        TestScene t;
        t.box("ground", {0, -1, 0}, {20, 1});
        Object& ball = t.ball("nut", {0, 3, 0}, 0.25f);
        ball.body()->angularVelocity = 90;
        std::vector<float> ys;
        for (int f = 0; f < 120; ++f) {
            t.frames(1);
            if (drawEveryFrame) t.scene.drawMatrix(ball);
            ys.push_back(ball.world().ty);
            ys.push_back(ball.world().rotationZ());
        }
        return ys;
    };
    EXPECT_EQ(fall(false), fall(true));
}

TEST(DrawInterpolation, ABodyPlacedSinceTheStepIsDrawnWhereItWasPut) {
    TestScene t;
    Object& ball = t.ball("nut", {0, 10, 0}, 0.25f);
    t.frames(5);
    ball.setPosition({4, 2, 0});
    WorldTransform drawn = t.scene.drawMatrix(ball);
    EXPECT_FLOAT_EQ(drawn.tx, 4);
    EXPECT_FLOAT_EQ(drawn.ty, 2);
    t.frames(1);  // the placement reaches the body: no streak back to where it came from
    EXPECT_NEAR(t.scene.drawMatrix(ball).tx, 4, 1e-5f);
}

TEST(DrawInterpolation, ObjectsWithoutBodiesAreDrawnWhereTheyAre) {
    TestScene t;
    t.ball("nut", {0, 10, 0});
    Object& post = t.box("post", {3, 1, 0}, {1, 1});
    post.setEuler({0, 0, 30});
    t.frames(7);
    WorldTransform w = post.world(), d = t.scene.drawMatrix(post);
    EXPECT_EQ(std::tie(d.a, d.b, d.c, d.d, d.tx, d.ty, d.z), std::tie(w.a, w.b, w.c, w.d, w.tx, w.ty, w.z));
}

}  // namespace
}  // namespace wl::test
