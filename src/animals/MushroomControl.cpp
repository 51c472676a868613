#include "MushroomControl.h"

#include "app/SoundControl.h"
#include "platform/animator.h"
#include "platform/layers.h"
#include "platform/scene.h"
#include "time/SeasonControl.h"

namespace wl {

void MushroomControl::start() {
    // With the branches: a held snowball passes through it and falling snow does not land on it.
    object().setLayer(layer::kBranches);
    startRoutine("CHANGE", CHANGE());
}

Routine MushroomControl::CHANGE() {
    // The scene's own sprite is the summer one, so nothing is applied before the first change.
    for (;;) {
        co_await untilSeason(scene(), Season::Winter);
        picture->asset = winterSprite;
        co_await untilSeason(scene(), Season::Summer);
        picture->asset = summerSprite;
    }
}

void MushroomControl::Click() {
    anim->setTrigger("hit");
    SoundControl::SE(scene(), mushroomSound);
}

}  // namespace wl
