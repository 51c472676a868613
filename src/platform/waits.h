#pragma once
// Waits that behaviours co_await beyond the three plain ones: the frame time, and movements of a
// value towards a target by at most rate x frame time per frame.
//
// Every movement has one shape: test for arrival; if not there, take one step with this frame's
// time and wait one frame; repeat. So the first step is taken at once, inside the awaiting call;
// the awaiting routine goes on at once if the value is already there, and otherwise on the frame
// after the step that arrived. A step lands on the target exactly (never past it), so arrival is
// an equality and even one very long frame ends the movement.
//
// A value taken by reference must outlive the routine: a field of the behaviour or of a part of
// its own object, whose routines end with it.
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

// Moves value towards target at rate per second until it is exactly there.
inline Routine stepTowards(float& value, float target, float rate) {
    while (value != target) {
        value = moveTowards(value, target, rate * co_await frameTime());
        co_await nextFrame();
    }
}

// Fades a sprite's tint opacity towards target at rate per second; the tint's colour stays.
inline Routine fadeOpacity(Sprite& sprite, float target, float rate) {
    return stepTowards(sprite.color.a, target, rate);
}

// The same for the sprite of an object that may go away first: the fade ends with it.
inline Routine fadeOpacity(ObjectRef object, float target, float rate) {
    for (;;) {
        Object* o = object.get();
        Sprite* s = o ? o->sprite() : nullptr;
        if (!s || s->color.a == target) co_return;
        s->color.a = moveTowards(s->color.a, target, rate * co_await frameTime());
        co_await nextFrame();
    }
}

}  // namespace wl
