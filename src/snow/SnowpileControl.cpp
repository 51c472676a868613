#include "SnowpileControl.h"

#include "app/SoundControl.h"
#include "platform/scene.h"
#include "platform/waits.h"
#include "time/SeasonControl.h"

namespace wl {

// Named as it is made: a ball it is made on meets it in the next physics step, before it starts,
// and knows piles by this name.
void SnowpileControl::onCreate() {
    object().setName("snowpile");
    object().setTag(kTag);
}

void SnowpileControl::start() {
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
        pile.melt();
        --standing;
    }
}

void SnowpileControl::melt() {
    if (!melting) startRoutine("Melt", Melt());
}

void SnowpileControl::liesOn(Object& below) { startRoutine("MeltWhenGone", MeltWhenGone(&below)); }

Routine SnowpileControl::MeltWhenGone(ObjectRef below) {
    co_await until([below] { return !below || !below->activeInHierarchy(); });
    melt();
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
