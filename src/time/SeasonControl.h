#pragma once
#include <string>

#include "platform/behaviour.h"
#include "platform/parts.h"

namespace wl {

class MonsterControl;

// The woodland's season, "summer" or "winter". Readers look at it themselves, most of them in a
// routine that waits for it to take a value; only the season button changes it.
//
// The season button: a tap fades the screen to black, turns the season while it is fully black,
// swaps the few pieces it owns (its own picture, the cave, the rock, the ground, the bush, the
// falling snow), sends the cave monster in or out, holds the black for a moment and clears it.
class SeasonControl : public Behaviour {
public:
    WL_BEHAVIOUR(SeasonControl)
    static void describeClass(ClassDescriber& d) { d.shared("season", season, "summer"); }
    void describe(Describer& d) override {
        d.field("black", black, Describer::Needs::Sprite);
        d.field("popup", popup, Describer::Needs::Sprite);
        d.field("cave", cave, Describer::Needs::Sprite);
        // The rock stands by the pond; a woodland without one has nothing to swap there.
        d.optional("rock", rock, Describer::Needs::Sprite);
        d.field("groundSummer", groundSummer);
        d.field("groundWinter", groundWinter);
        d.field("bush", bush);
        // The ground's far and near layers, which scroll apart from it, change with it.
        d.optional("hillsSummer", hillsSummer);
        d.optional("hillsWinter", hillsWinter);
        d.optional("frontSummer", frontSummer);
        d.optional("frontWinter", frontWinter);
        d.field("snow", snow, Describer::Needs::Particles);
        d.field("monsterControl", monsterControl);
        d.resource("sprite/popup_summer", popupSummer);
        d.resource("sprite/popup_winter", popupWinter);
        d.resource("sprite/cave", caveSummer);
        d.resource("sprite/cave_winter", caveWinter);
        d.resource("sprite/rock", rockSummer);
        d.resource("sprite/rock_winter", rockWinter);
        d.sound("button");
        d.handler("Click", [this] { Click(); });
    }
    void start() override;

    void Click();

    static inline std::string season;

    // The black overlay, its pointer catching on from the tap until it is clear again.
    ObjectRef black;
    ObjectRef popup;
    ObjectRef cave;
    ObjectRef rock;
    ObjectRef groundSummer;
    ObjectRef groundWinter;
    ObjectRef bush;
    ObjectRef hillsSummer, hillsWinter, frontSummer, frontWinter;
    ObjectRef snow;
    ObjectRef monsterControl;  // the object that carries the cave monster

private:
    Routine CHANGE();
    void turnSeason();
    void setSnowSpeed(float speed);

    const SpriteAsset* popupSummer = nullptr;
    const SpriteAsset* popupWinter = nullptr;
    const SpriteAsset* caveSummer = nullptr;
    const SpriteAsset* caveWinter = nullptr;
    const SpriteAsset* rockSummer = nullptr;
    const SpriteAsset* rockWinter = nullptr;
    MonsterControl* monster = nullptr;

    float fadeSpeed = 1;  // the overlay's change of opacity per second
};

// The season watcher's wait: goes on at once if the season already is that one, else on the
// first frame that finds it so.
inline WaitUntil untilSeason(std::string name) {
    return until([name = std::move(name)] { return SeasonControl::season == name; });
}

// The two-way season watcher of a sprite worn only in winter (an animal's hat): shown at each
// change to winter, hidden at each change to summer. Nothing is applied before the first test, so
// until then the sprite keeps the visibility its content gives it; in winter the first test is at once.
inline Routine showInWinter(Sprite& sprite) {
    for (;;) {
        co_await untilSeason("winter");
        sprite.shown = true;
        co_await untilSeason("summer");
        sprite.shown = false;
    }
}

}  // namespace wl
