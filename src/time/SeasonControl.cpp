#include "SeasonControl.h"

#include "app/SoundControl.h"
#include "platform/particles.h"
#include "platform/scene.h"
#include "platform/waits.h"

namespace wl {

namespace {
constexpr double kBlackSeconds = 1.5;      // every season watcher repaints while the screen is black
constexpr float kWinterSnowSpeed = 10;     // the snow falls fast while black, so winter opens snowy
constexpr Color kBlack{0, 0, 0, 1};
constexpr Color kClearBlack{0, 0, 0, 0};
}  // namespace

const char* seasonName(Season season) { return season == Season::Summer ? "summer" : "winter"; }

void SeasonControl::Click() {
    // No guard against a change already running: the overlay catches every tap until it is clear.
    startRoutine("CHANGE", CHANGE());
    SoundControl::SE(scene(), buttonSound);
}

Routine SeasonControl::CHANGE() {
    scene().setPointerBlocked(true);
    // Whatever colour it was authored with, the overlay is black with the opacity of the fade.
    Sprite& overlay = *black->sprite();
    co_await fadeTint(overlay, kBlack, fadeSpeed);
    turnSeason();
    monster->IN_OUT();
    co_await wait(kBlackSeconds);
    setSnowSpeed(1);
    co_await fadeTint(overlay, kClearBlack, fadeSpeed);
    scene().setPointerBlocked(false);
}

void SeasonControl::turnSeason() {
    auto show = [](ObjectRef& o, const SpriteAsset* picture) {
        if (o) o->sprite()->asset = picture;
    };
    auto setActive = [](ObjectRef& o, bool active) {
        if (o) o->setActive(active);
    };
    Season& now = shared(scene()).season;
    if (now == Season::Summer) {
        now = Season::Winter;
        // The button always shows the season the next tap brings.
        show(popup, popupSummer);
        show(cave, caveWinter);
        show(rock, rockWinter);
        groundSummer->setActive(false);
        groundWinter->setActive(true);
        for (ObjectRef* o : {&hillsSummer, &frontSummer}) setActive(*o, false);
        for (ObjectRef* o : {&hillsWinter, &frontWinter}) setActive(*o, true);
        bush->setActive(false);
        snow->setActive(true);
        setSnowSpeed(kWinterSnowSpeed);
    } else {
        now = Season::Summer;
        show(popup, popupWinter);
        show(cave, caveSummer);
        show(rock, rockSummer);
        groundSummer->setActive(true);
        groundWinter->setActive(false);
        for (ObjectRef* o : {&hillsSummer, &frontSummer}) setActive(*o, true);
        for (ObjectRef* o : {&hillsWinter, &frontWinter}) setActive(*o, false);
        bush->setActive(true);
        snow->setActive(false);
    }
}

void SeasonControl::setSnowSpeed(float speed) {
    if (snow) snow->particles()->simulationSpeed = speed;
}

}  // namespace wl
