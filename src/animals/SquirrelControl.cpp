#include "SquirrelControl.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "app/SoundControl.h"
#include "platform/animator.h"
#include "platform/scene.h"
#include "time/SeasonControl.h"

namespace wl {

namespace {
constexpr float kTurnDistance = 1;           // a nut nearer than this in x does not turn it
constexpr Vec3 kHeldNut{-0.4f, 0.3f, 0};     // in front of the squirrel, on the side it faces
constexpr Vec3 kFacingLeft{1, 1, 1};
constexpr Vec3 kFacingRight{-1, 1, 1};
enum Action { kWalk = 0, kEat = 1, kRoll = 2 };
}  // namespace

void SquirrelControl::start() {
    speed = walkSpeed = scene().random().range(1.0f, 1.5f);
    startRoutine("Hidden", Hidden());
}

Routine SquirrelControl::Hidden() {
    co_await untilSeason(scene(), Season::Winter);
    scene().destroy(object());
}

void SquirrelControl::update() {
    if (!move) return;
    if (hasTarget()) {
        float dx = nearObj->position().x - object().position().x;
        if (dx > kTurnDistance) goRight = true;
        if (dx < -kTurnDistance) goRight = false;
    } else if (scene().countActiveByTag("nut") == 0) {
        goRight = true;
    } else {
        // The direction waits for the next frame.
        SEARCH();
    }
    object().setLocalScale(goRight ? kFacingRight : kFacingLeft);
    // It keeps a squirrel's room behind the one ahead of it; one that comes towards it, it passes.
    const float step = std::min(speed * scene().deltaTime(), freeWayAhead());
    if (step <= 0) return;
    Vec3 p = object().position();
    p.x += goRight ? step : -step;
    p.x = std::clamp(p.x, kLeftmostX, kLeaveX);
    object().setPosition(p);
    if (p.x == kLeaveX) scene().destroy(object());
}

bool SquirrelControl::hasTarget() const {
    const Object* target = nearObj.get();
    return target && target->activeInHierarchy() && target->tag() == "nut";
}

// How far it may walk on before it comes within two rooms of a squirrel ahead of it that stands,
// or walks the same way.
float SquirrelControl::freeWayAhead() const {
    const float x = object().position().x, heading = goRight ? 1.0f : -1.0f;
    float free = std::numeric_limits<float>::infinity();
    for (const Object* other : scene().tagged("squirrel")) {
        if (other == &object() || !other->activeInHierarchy()) continue;
        const SquirrelControl* walker = other->behaviour<SquirrelControl>();
        if (walker && walker->move && walker->goRight != goRight) continue;
        const float ahead = (other->position().x - x) * heading;
        // Of two side by side, the one that came first goes on.
        if (ahead > 0 || (ahead == 0 && other->serial() < object().serial()))
            free = std::min(free, ahead - 2 * kRoom);
    }
    return free;
}

// The nearest nut that no other squirrel is going for, so that they spread over the nuts lying
// about; where every one has a squirrel going for it, the nearest.
void SquirrelControl::SEARCH() {
    std::vector<const Object*> taken;
    for (const Object* other : scene().tagged("squirrel"))
        if (other != &object() && other->activeInHierarchy())
            if (const SquirrelControl* eater = other->behaviour<SquirrelControl>(); eater && eater->hasTarget())
                taken.push_back(eater->nearObj.get());
    const Vec2 here = object().position().xy();
    Object* nearestFree = nullptr;
    float nearestFreeDis = std::numeric_limits<float>::infinity();
    nearDis = std::numeric_limits<float>::infinity();
    for (Object* nut : scene().findActiveByTag("nut")) {
        float away = distance(here, nut->position().xy());
        if (away < nearDis) {
            nearDis = away;
            nearObj = nut;
        }
        if (away < nearestFreeDis && std::find(taken.begin(), taken.end(), nut) == taken.end()) {
            nearestFreeDis = away;
            nearestFree = nut;
        }
    }
    if (nearestFree) {
        nearObj = nearestFree;
        nearDis = nearestFreeDis;
    }
}

void SquirrelControl::onTriggerEnter(const Contact& c) {
    Object& nut = *c.other;
    if (nut.tag() != "nut" || !move) return;
    move = false;
    eat = true;
    anim->setInteger("action", kEat);
    // No other eater takes it now, and it no longer falls or rolls.
    nut.setTag("Untagged");
    Body* nutBody = nut.body();
    nutBody->simulated = false;
    nut.removeCollider();
    nut.setParent(&object(), true);
    nut.setLocalPosition(kHeldNut);
    startRoutine("EAT", EAT(&nut, nutBody));
}

// The eaten nut stays untagged and without its collider; its own rules remove it later.
Routine SquirrelControl::EAT(ObjectRef nut, Body* nutBody) {
    co_await wait(kEatSeconds);
    move = true;
    eat = false;
    anim->setInteger("action", kWalk);
    if (!nut) co_return;  // held by the squirrel, it goes only with it; but never touch a gone nut
    nut->setParent(nullptr, true);
    wholeNut.in(*nut.get())->setActive(false);
    nutBody->simulated = true;
    nutBody->velocity = {0, 0};
}

void SquirrelControl::Click() {
    if (rolling || !move) return;
    rolling = true;
    speed = kRollSpeed;
    anim->setInteger("action", kRoll);
    startRoutine("ROLL", ROLL());
    SoundControl::SE(scene(), rollSound);
}

Routine SquirrelControl::ROLL() {
    co_await wait(kRollSeconds);
    rolling = false;
    speed = walkSpeed;
    if (!eat) anim->setInteger("action", kWalk);
}

}  // namespace wl
