#include "LeafControl.h"

#include "app/SoundControl.h"
#include "platform/animator.h"
#include "platform/scene.h"
#include "platform/waits.h"
#include "time/SeasonControl.h"

namespace wl {

namespace {
constexpr float kFadeRate = 1;              // opacity per second: a fade takes one second
constexpr float kGoneSeconds = 3;           // how long a shaken winter cluster stays away
constexpr Color kOpaque{1, 1, 1, 1};
}  // namespace

void LeafControl::start() {
    startRoutine("CHANGE", CHANGE());
    if (season(scene()) == Season::Summer) anim->setTrigger("new");
    if (season(scene()) == Season::Winter) {
        picture->color = {1, 1, 1, 0};
        startRoutine("Appear", Appear());
    }
}

Routine LeafControl::CHANGE() {
    for (;;) {
        co_await untilSeason(scene(), Season::Winter);
        picture->asset = winterSprite;
        co_await untilSeason(scene(), Season::Summer);
        // Summer brings the cluster back whole at once, even in the middle of a shake-off.
        picture->asset = summerSprite;
        stopRoutine("Undo");
        collider->setEnabled(true);
        picture->color = kOpaque;
    }
}

Routine LeafControl::Appear() { co_await fadeOpacity(*picture, 1, kFadeRate); }

void LeafControl::Click() {
    const float size = object().localScale().x;
    if (season(scene()) == Season::Summer) {
        Object& marker = *nutMarkers[scene().random().range(0, kNutMarkers)];
        Object& dropped = scene().instantiate(*nut, marker.position(), {0, 0, 0});
        dropped.setLocalScale({size * 0.5f, size * 0.5f, 1});
    } else if (season(scene()) == Season::Winter) {
        Object& snow = scene().instantiate(*snowfall, object().position(), {0, 0, 0});
        snow.setLocalScale({size, size, size});
        // Shaken bare: untappable until it has faded back.
        collider->setEnabled(false);
        stopRoutine("Appear");
        startRoutine("Undo", Undo());
    }
    anim->setTrigger("drop");
    SoundControl::SE(scene(), leafSound);
}

Routine LeafControl::Undo() {
    co_await fadeOpacity(*picture, 0, kFadeRate);
    co_await wait(kGoneSeconds);
    co_await fadeOpacity(*picture, 1, kFadeRate);
    collider->setEnabled(true);
}

}  // namespace wl
