#include "SnowpileControl.h"

#include "app/SoundControl.h"
#include "platform/scene.h"
#include "platform/waits.h"
#include "time/SeasonControl.h"

namespace wl {

void SnowpileControl::start() {
    // Snowballs know piles by this name.
    object().setName("snowpile");
    object().setTag(kTag);
    startRoutine("Appear", Appear());
    startRoutine("Hidden", Hidden());
    meltOldestPastLimit();
}

void SnowpileControl::meltOldestPastLimit() {
    std::vector<Object*> piles = scene().findActiveByTag(kTag);  // in creation order: the oldest first
    int standing = 0;
    for (Object* p : piles) standing += p->behaviour<SnowpileControl>()->melting ? 0 : 1;
    for (Object* p : piles) {
        if (standing <= kMaxPiles) break;
        SnowpileControl& pile = *p->behaviour<SnowpileControl>();
        if (pile.melting) continue;
        pile.startRoutine("Melt", pile.Melt());
        --standing;
    }
}

Routine SnowpileControl::Melt() {
    // Too late to be rolled into a ball: it only fades.
    melting = true;
    stopRoutine("Appear");
    collider->setEnabled(false);
    co_await fadeOpacity(*picture, 0, kMeltRate);
    scene().destroy(object());
}

// Fades in over one second: white, only the opacity moving.
Routine SnowpileControl::Appear() { co_await fadeTint(*picture, {1, 1, 1, 1}, 1); }

Routine SnowpileControl::Hidden() {
    co_await untilSeason(scene(), Season::Summer);
    scene().destroy(object());
}

void SnowpileControl::Click() {
    Object& pile = object();
    Vec3 p = pile.position();
    Vec3 size = pile.localScale();
    // Just above the pile and in front of it.
    Object& ball = scene().instantiate(*snowball, {p.x, p.y + 0.5f * size.y, p.z - 2}, {0, 0, 0});
    ball.setLocalScale(size);
    scene().destroy(pile);
    SoundControl::SE(scene(), snowballSound);
}

}  // namespace wl
