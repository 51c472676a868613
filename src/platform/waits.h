#pragma once
// Waits that behaviours co_await beyond the three plain ones: the frame time, steps taken each
// frame while a condition holds, and movements of a value towards a target by at most
// rate x frame time per frame (fades among them).
//
// Every movement has one shape: test for arrival; if not there, take one step with this frame's
// time and wait one frame; repeat. So the first step is taken at once, inside the awaiting call;
// the awaiting routine goes on at once if the value is already there, and otherwise on the frame
// after the step that arrived. A step lands on the target exactly (never past it), so arrival is
// an equality and even one very long frame ends the movement.
//
// A value taken by reference must outlive the routine: a field of the behaviour or of a part of
// its own object, whose routines end with it.
#include <functional>

#include "math.h"
#include "object.h"
#include "parts.h"
#include "routine.h"
#include "scene.h"

namespace wl {

// The time of the frame in which the routine is running; does not suspend.
struct FrameTime {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h) noexcept {
        Scene* s = h.promise().outermost->scene;
        seconds = s ? s->deltaTime() : 0.0f;
        return false;
    }
    float await_resume() const noexcept { return seconds; }
};
inline FrameTime frameTime() { return {}; }

// Each frame while `going` holds: `step` with this frame's time, then a frame's wait. The
// condition is tested before every step, so the routine goes on at once where it already fails,
// and otherwise on the first frame that finds it failing. It lands on nothing by itself: a
// movement that ends at or past a bound may pass it by less than one step (the sloth's creep, the
// monster's eyes and tongue); the movements below land on their target.
inline Routine stepWhile(std::function<bool()> going, std::function<void(float seconds)> step) {
    while (going()) {
        step(co_await frameTime());
        co_await nextFrame();
    }
}

// Moves value towards target at rate per second until it is exactly there.
inline Routine stepTowards(float& value, float target, float rate) {
    return stepWhile([&value, target] { return value != target; },
                     [&value, target, rate](float dt) { value = moveTowards(value, target, rate * dt); });
}

// Fades a sprite's tint opacity towards target at rate per second; the tint's colour stays.
inline Routine fadeOpacity(Sprite& sprite, float target, float rate) {
    return stepTowards(sprite.color.a, target, rate);
}

// Fades a sprite in or out in one colour: from the first step its tint is that of `to`, whatever
// it was before, and its opacity moves towards to.a at rate per second.
inline Routine fadeTint(Sprite& sprite, Color to, float rate) {
    return stepWhile([&sprite, to] { return sprite.color.a != to.a; }, [&sprite, to, rate](float dt) {
        sprite.color = {to.r, to.g, to.b, moveTowards(sprite.color.a, to.a, rate * dt)};
    });
}

// fadeOpacity for the sprite of an object that may go away first: the fade ends with it.
inline Routine fadeOpacity(ObjectRef object, float target, float rate) {
    auto sprite = [object] {
        Object* o = object.get();
        return o ? o->sprite() : nullptr;
    };
    return stepWhile([sprite, target] { return sprite() && sprite()->color.a != target; },
                     [sprite, target, rate](float dt) {
                         Sprite& s = *sprite();
                         s.color.a = moveTowards(s.color.a, target, rate * dt);
                     });
}

}  // namespace wl
