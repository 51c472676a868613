#include "SeasonControl.h"

#include "app/SoundControl.h"
#include "monster/MonsterControl.h"
#include "platform/particles.h"
#include "platform/scene.h"
#include "platform/waits.h"

namespace wl {

namespace {
constexpr double kBlackSeconds = 1.5;      // every season watcher repaints while the screen is black
constexpr float kWinterSnowSpeed = 10;     // the snow falls fast while black, so winter opens snowy
constexpr Color kBlack{0, 0, 0, 1};
}  // namespace

const char* seasonName(Season season) { return season == Season::Summer ? "summer" : "winter"; }

void SeasonControl::start() { monster = monsterControl->behaviour<MonsterControl>(); }

void SeasonControl::Click() {
    // No guard against a change already running: the overlay catches every tap until it is clear.
    startRoutine("CHANGE", CHANGE());
    SoundControl::SE(scene(), buttonSound);
}

Routine SeasonControl::CHANGE() {
    scene().setPointerBlocked(true);
    Sprite& overlay = *black->sprite();
    // Whatever colour it was authored with, the overlay is black with the opacity of the fade.
    while (overlay.color.a != 1) {
        float a = moveTowards(overlay.color.a, 1, fadeSpeed * co_await frameTime());
        overlay.color = {kBlack.r, kBlack.g, kBlack.b, a};
        co_await nextFrame();
    }
    turnSeason();
    if (monster) monster->IN_OUT();
    co_await wait(kBlackSeconds);
    setSnowSpeed(1);
    while (overlay.color.a != 0) {
        float a = moveTowards(overlay.color.a, 0, fadeSpeed * co_await frameTime());
        overlay.color = {kBlack.r, kBlack.g, kBlack.b, a};
        co_await nextFrame();
    }
    scene().setPointerBlocked(false);
}

void SeasonControl::turnSeason() {
    auto show = [](ObjectRef& o, const SpriteAsset* s) {
        if (o) o->sprite()->asset = s;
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
