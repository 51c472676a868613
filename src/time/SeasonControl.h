#pragma once
#include <string>

#include "monster/MonsterControl.h"
#include "platform/behaviour.h"
#include "platform/parts.h"
#include "platform/scene.h"

namespace wl {

enum class Season { Summer, Winter };
// The season's name where the content and the dump meet it: "summer", "winter".
const char* seasonName(Season season);

// The woodland's season, summer or winter. Readers look at it themselves, most of them in a
// routine that waits for it to take a value; only the season button changes it.
//
// The season button: a tap fades the screen to black, turns the season while it is fully black,
// swaps the few pieces it owns (its own picture, the cave, the rock, the ground, the bush, the
// falling snow), sends the cave monster in or out, holds the black for a moment and clears it.
class SeasonControl : public Behaviour {
public:
    WL_BEHAVIOUR(SeasonControl)
    struct Shared {
        Season season = Season::Summer;
        void describe(ClassDescriber& d) const { d.sharedText("season", seasonName(season)); }
    };
    static Shared& shared(const Scene& scene) { return scene.classState<Shared>(); }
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
        d.field("monsterControl", monster);
        d.resource("sprite/popup_summer", popupSummer);
        d.resource("sprite/popup_winter", popupWinter);
        d.resource("sprite/cave", caveSummer);
        d.resource("sprite/cave_winter", caveWinter);
        d.resource("sprite/rock", rockSummer);
        d.resource("sprite/rock_winter", rockWinter);
        d.sound("button", buttonSound);
        d.handler("Click", [this] { Click(); });
    }
    void Click();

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
    MonsterControl* monster = nullptr;  // the cave monster, sent in or out at each change

private:
    Sound buttonSound;
    Routine CHANGE();
    void turnSeason();
    void setSnowSpeed(float speed);

    const SpriteAsset* popupSummer = nullptr;
    const SpriteAsset* popupWinter = nullptr;
    const SpriteAsset* caveSummer = nullptr;
    const SpriteAsset* caveWinter = nullptr;
    const SpriteAsset* rockSummer = nullptr;
    const SpriteAsset* rockWinter = nullptr;

    float fadeSpeed = 1;  // the overlay's change of opacity per second
};

inline Season season(const Scene& scene) { return SeasonControl::shared(scene).season; }

// The season watcher's wait: goes on at once if the season already is that one, else on the
// first frame that finds it so.
inline WaitUntil untilSeason(const Scene& scene, Season awaited) {
    return until([&scene, awaited] { return season(scene) == awaited; });
}

// The two-way season watcher of a sprite worn only in winter (an animal's hat): shown at each
// change to winter, hidden at each change to summer. Nothing is applied before the first test, so
// until then the sprite keeps the visibility its content gives it; in winter the first test is at once.
inline Routine showInWinter(const Scene& scene, Sprite& sprite) {
    for (;;) {
        co_await untilSeason(scene, Season::Winter);
        sprite.shown = true;
        co_await untilSeason(scene, Season::Summer);
        sprite.shown = false;
    }
}

}  // namespace wl
