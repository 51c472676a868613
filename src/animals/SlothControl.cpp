#include "SlothControl.h"

#include "app/SoundControl.h"
#include "platform/animator.h"
#include "platform/scene.h"
#include "platform/waits.h"
#include "time/SeasonControl.h"

namespace wl {

namespace {
constexpr Vec3 kFirstLeg{1, 1, 1};
constexpr Vec3 kWayBack{-1, 1, 1};
}  // namespace

void SlothControl::start() {
    // Placed halfway along its segment, so the way runs from the segment's base to its tip.
    endPos = 2 * localY();
    anim = object().animator();
    startRoutine(routineName(), gotoend ? GO() : BACK());
    santahat = object().find("sloth_body/santahat")->sprite();
    startRoutine("CHANGE", CHANGE());
}

void SlothControl::addLocalY(float dy) {
    Vec3 p = object().localPosition();
    p.y += dy;
    object().setLocalPosition(p);
}

// Not clamped: the sloth may pass an end by less than a frame's step before it turns. A first
// leg is skipped while the heading is already -1, so a sloth stopped on its way back and set going
// again keeps going back.
Routine SlothControl::GO() {
    for (;;) {
        while (localY() < endPos && object().localScale().x != -1) {
            addLocalY(speed * co_await frameTime());
            co_await nextFrame();
        }
        object().setLocalScale(kWayBack);
        while (localY() > 0) {
            addLocalY(-speed * co_await frameTime());
            co_await nextFrame();
        }
        object().setLocalScale(kFirstLeg);
        co_await nextFrame();
    }
}

Routine SlothControl::BACK() {
    for (;;) {
        while (localY() > 0 && object().localScale().x != -1) {
            addLocalY(-speed * co_await frameTime());
            co_await nextFrame();
        }
        object().setLocalScale(kWayBack);
        while (localY() < endPos) {
            addLocalY(speed * co_await frameTime());
            co_await nextFrame();
        }
        object().setLocalScale(kFirstLeg);
        co_await nextFrame();
    }
}

void SlothControl::Click() {
    if (move) {
        stopRoutine(routineName());
        move = false;
        anim->setBool("action", true);
    } else {
        startRoutine(routineName(), gotoend ? GO() : BACK());
        move = true;
        anim->setBool("action", false);
    }
    SoundControl::SE(scene(), slothSound);
}

Routine SlothControl::CHANGE() { co_await showInWinter(scene(), *santahat); }

}  // namespace wl
