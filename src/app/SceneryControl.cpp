/*
 * A tap restarts one timed routine that feeds a fading sine into the pose. Each pose is worked out
 * from the rest values taken at start, so frames and restarted wiggles never add up.
 */
#include "SceneryControl.h"

#include <cmath>
#include <numbers>

#include "app/SoundControl.h"
#include "platform/scene.h"
#include "platform/waits.h"

namespace wl {

void SceneryControl::start() {
    restPosition = object().localPosition();
    restEuler = object().localEuler();
    restScale = object().localScale();
}

void SceneryControl::Click() {
    const Sprite* sr = picture ? picture->sprite() : nullptr;
    if (!sr || !sr->shown || sr->color.a < kHiddenBelow) return;
    stopRoutine("Wiggle");
    startRoutine("Wiggle", Wiggle());
    SoundControl::SE(scene(), Sound{clip});
}

void SceneryControl::pose(float swing) {
    float bounce = std::fabs(swing);
    if (turn != 0) object().setLocalEuler({restEuler.x, restEuler.y, restEuler.z + turn * swing});
    if (squash != 0) object().setLocalScale({restScale.x, restScale.y * (1 - squash * bounce), restScale.z});
    if (hop != 0) object().setLocalPosition({restPosition.x, restPosition.y + hop * bounce, restPosition.z});
}

Routine SceneryControl::Wiggle() {
    for (float t = 0; t < kWiggleSeconds; t += co_await frameTime()) {
        float fade = 1 - t / kWiggleSeconds;
        // Three full swings fit in the 0.6 seconds; the first peak, at t = 0.05, reaches about
        // 0.92.
        float swing = std::sin(t * kWigglesPerSecond * 2 * std::numbers::pi_v<float>) * fade;
        pose(swing);
        co_await nextFrame();
    }
    // The loop's last pose is usually short of zero swing, so rest is set outright.
    pose(0);
}

}  // namespace wl
