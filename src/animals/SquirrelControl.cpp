#include "SquirrelControl.h"

#include <algorithm>
#include <limits>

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
    if (scene().countActiveByTag("nut") == 0) {
        goRight = true;
    } else if (!nearObj || nearObj->tag() != "nut") {
        // The direction waits for the next frame.
        SEARCH();
    } else {
        float dx = nearObj->position().x - object().position().x;
        if (dx > kTurnDistance) goRight = true;
        if (dx < -kTurnDistance) goRight = false;
    }
    Vec3 p = object().position();
    if (goRight) {
        p.x += speed * scene().deltaTime();
        object().setLocalScale(kFacingRight);
    } else {
        p.x -= speed * scene().deltaTime();
        object().setLocalScale(kFacingLeft);
    }
    p.x = std::clamp(p.x, kLeftmostX, kLeaveX);
    object().setPosition(p);
    if (p.x == kLeaveX) scene().destroy(object());
}

void SquirrelControl::SEARCH() {
    nearDis = std::numeric_limits<float>::infinity();
    Vec2 here = object().position().xy();
    for (Object* nut : scene().findActiveByTag("nut")) {
        float away = distance(here, nut->position().xy());
        if (away < nearDis) {
            nearDis = away;
            nearObj = nut;
        }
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
