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
    startRoutine(routineName(), gotoend ? GO() : BACK());
    startRoutine("CHANGE", CHANGE());
}

void SlothControl::addLocalY(float dy) {
    Vec3 p = object().localPosition();
    p.y += dy;
    object().setLocalPosition(p);
}

Routine SlothControl::GO() { return roundTrips(Way::ToTip, Way::ToBase); }
Routine SlothControl::BACK() { return roundTrips(Way::ToBase, Way::ToTip); }

// The first leg is skipped while the heading is already -1, so a sloth stopped on its way back
// and set going again keeps going back.
Routine SlothControl::roundTrips(Way first, Way back) {
    for (;;) {
        co_await creep(first, true);
        object().setLocalScale(kWayBack);
        co_await creep(back, false);
        object().setLocalScale(kFirstLeg);
        co_await nextFrame();
    }
}

// Not clamped: the sloth may pass an end by less than a frame's step before it turns.
Routine SlothControl::creep(Way way, bool firstLeg) {
    const bool toTip = way == Way::ToTip;
    const float sign = toTip ? 1.0f : -1.0f;
    return stepWhile(
        [this, toTip, firstLeg] {
            bool beforeTheEnd = toTip ? localY() < endPos : localY() > 0;
            return beforeTheEnd && !(firstLeg && object().localScale().x == -1);
        },
        [this, sign](float dt) { addLocalY(sign * speed * dt); });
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
