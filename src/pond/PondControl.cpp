#include "PondControl.h"

#include "app/CameraControl.h"
#include "app/SoundControl.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/layers.h"
#include "platform/particles.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/waits.h"
#include "time/SeasonControl.h"

namespace wl {

namespace {
// The fish shows for two seconds, its template's animation; one time in five it is an octopus.
constexpr double kFishSeconds = 2;
constexpr int kOctopusChance = 20;  // out of 100
// The tenth tap on the ice breaks it; the broken pond stays open this long before it refreezes.
constexpr int kTapsToBreak = 10;
constexpr double kBreakFlash = 0.1;
constexpr double kOpenAfterBreak = 5;
// The ice is shown half see-through; a new ice fades in to it at this rate per second.
constexpr Color kIce{1, 1, 1, 0.5f};
constexpr float kIceFadeRate = 0.5f;
}  // namespace

void PondControl::start() {
    // The finger shares the nuts' layer, the only layer the waterfall's drops hit; snow and held
    // snowballs pass the rock on the branches' layer.
    finger->setLayer(layer::kNuts);
    rock->setLayer(layer::kBranches);
    water->particles()->collisionMask = 1u << layer::kNuts;
    iceSprite = ice->sprite();
    startRoutine("CHANGE", CHANGE());
    startRoutine("WaterSE", WaterSE());
}

Vec2 PondControl::pointerWorld() {
    return scene().camera().screenToWorld(scene().input().pointerPosition());
}

void PondControl::update() {
    if (moveFinger) {
        Vec2 p = pointerWorld();
        finger->setPosition({p.x, p.y, finger->position().z});
    }
}

void PondControl::ClickDownFall() {
    moveFinger = true;
    waterSound->clip = seSplash;
    scene().audio().play(*waterSound);
}

void PondControl::ClickUpFall() {
    moveFinger = false;
    finger->setPosition(kFingerParked);
    waterSound->clip = seWaterfall;
    scene().audio().play(*waterSound);
}

void PondControl::ClickPond() {
    Vec2 p = pointerWorld();
    if (!frozen) {
        Object& swimmer = scene().instantiate(*fish, {p.x, p.y, 0}, {0, 0, 0});
        if (scene().random().range(0, 100) < kOctopusChance) fishBody.in(swimmer)->sprite()->asset = octopus;
        scene().destroy(swimmer, kFishSeconds);
        SoundControl::SE(scene(), fishSound);
    } else {
        Object& newCrack = scene().instantiate(*crack, {p.x, p.y, 0}, {0, 0, 0});
        newCrack.setParent(crackParent.get(), true);
        ++clickCount;
        SoundControl::SE(scene(), iceCrackSound);
        if (clickCount == kTapsToBreak) startRoutine("RESET_ICE", RESET_ICE());
    }
}

void PondControl::SET_ICE() {
    frozen = true;
    pondMask->setActive(false);
    ice->setActive(true);
    // The cracks of this ice hang under one object, so breaking it takes them all at once.
    Object& cracks = scene().create("cracks");
    cracks.setParent(ice.get(), false);
    crackParent = &cracks;
}

void PondControl::BREAK_ICE() {
    frozen = false;
    pondMask->setActive(true);
    ice->setActive(false);
    if (Object* cracks = crackParent.get()) scene().destroy(*cracks);
    clickCount = 0;
}

Routine PondControl::RESET_ICE() {
    // A flash of solid ice while it breaks apart.
    iceSprite->color = {1, 1, 1, 1};
    iceAnim->animator()->setTrigger("break");
    co_await wait(kBreakFlash);

    iceSprite->color.a = 0;
    SoundControl::SE(scene(), iceBreakSound);
    BREAK_ICE();
    co_await wait(kOpenAfterBreak);

    SET_ICE();
    co_await fadeTint(*iceSprite, kIce, kIceFadeRate);
}

Routine PondControl::CHANGE() {
    for (;;) {
        co_await untilSeason(scene(), Season::Winter);
        water->setActive(false);
        SET_ICE();

        co_await untilSeason(scene(), Season::Summer);
        water->setActive(true);
        BREAK_ICE();
        // Summer ends a breaking or refreezing ice in open water.
        stopRoutine("RESET_ICE");
        iceSprite->color = kIce;
    }
}

// The waterfall sounds while its spot is in the play area in summer: it starts when either comes
// about with the other holding, and stops when the spot leaves or the waterfall freezes.
Routine PondControl::WaterSE() {
    Camera& cam = scene().camera();
    auto audible = [this, &cam] {
        return season(scene()) == Season::Summer &&
               CameraControl::shared(scene()).rect.contains(cam.worldToViewport(kBoundary));
    };
    for (;;) {
        co_await until(audible);
        waterSound->clip = seWaterfall;
        scene().audio().play(*waterSound);
        co_await until([&] { return !audible(); });
        scene().audio().stop(*waterSound);
    }
}

}  // namespace wl
