#include "LeafControl.h"

#include <string>

#include "app/SoundControl.h"
#include "platform/animator.h"
#include "platform/scene.h"
#include "platform/waits.h"
#include "time/SeasonControl.h"

namespace wl {

namespace {
constexpr int kNutMarkers = 5;              // children "nut (1)" to "nut (5)"
constexpr float kFadeRate = 1;              // opacity per second: a fade takes one second
constexpr float kGoneSeconds = 3;           // how long a shaken winter cluster stays away
constexpr Color kOpaque{1, 1, 1, 1};
}  // namespace

void LeafControl::start() {
    anim = object().animator();
    sr = object().find("body")->sprite();
    col = object().collider();
    startRoutine("CHANGE", CHANGE());
    if (season(scene()) == Season::Summer) anim->setTrigger("new");
    if (season(scene()) == Season::Winter) {
        sr->color = {1, 1, 1, 0};
        startRoutine("Appear", Appear());
    }
}

Routine LeafControl::CHANGE() {
    for (;;) {
        co_await untilSeason(scene(), Season::Winter);
        sr->asset = winterSprite;
        co_await untilSeason(scene(), Season::Summer);
        // Summer brings the cluster back whole at once, even in the middle of a shake-off.
        sr->asset = summerSprite;
        stopRoutine("Undo");
        col->setEnabled(true);
        sr->color = kOpaque;
    }
}

Routine LeafControl::Appear() { co_await fadeOpacity(*sr, 1, kFadeRate); }

void LeafControl::Click() {
    const float s = object().localScale().x;
    if (season(scene()) == Season::Summer) {
        int n = scene().random().range(1, kNutMarkers + 1);
        Vec3 at = object().find("nut (" + std::to_string(n) + ")")->position();
        Object& dropped = scene().instantiate(*nut, at, {0, 0, 0});
        dropped.setLocalScale({s * 0.5f, s * 0.5f, 1});
    } else if (season(scene()) == Season::Winter) {
        Object& snow = scene().instantiate(*snowfall, object().position(), {0, 0, 0});
        snow.setLocalScale({s, s, s});
        // Shaken bare: untappable until it has faded back.
        col->setEnabled(false);
        stopRoutine("Appear");
        startRoutine("Undo", Undo());
    }
    anim->setTrigger("drop");
    SoundControl::SE(scene(), leafSound);
}

Routine LeafControl::Undo() {
    co_await fadeOpacity(*sr, 0, kFadeRate);
    co_await wait(kGoneSeconds);
    co_await fadeOpacity(*sr, 1, kFadeRate);
    col->setEnabled(true);
}

}  // namespace wl
