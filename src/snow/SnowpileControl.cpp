#include "SnowpileControl.h"

#include "app/SoundControl.h"
#include "platform/scene.h"
#include "platform/waits.h"
#include "time/SeasonControl.h"

namespace wl {

void SnowpileControl::start() {
    sr = object().find("snowpile_body")->sprite();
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
    object().collider()->setEnabled(false);
    co_await fadeOpacity(*sr, 0, kMeltRate);
    scene().destroy(object());
}

Routine SnowpileControl::Appear() {
    // Fades in over one second: white, only the opacity moving.
    while (sr->color.a != 1) {
        float a = moveTowards(sr->color.a, 1.0f, co_await frameTime());
        sr->color = {1, 1, 1, a};
        co_await nextFrame();
    }
}

Routine SnowpileControl::Hidden() {
    co_await untilSeason("summer");
    scene().destroy(object());
}

void SnowpileControl::Click() {
    Object& pile = object();
    Vec3 p = pile.position();
    Vec3 s = pile.localScale();
    // Just above the pile and in front of it.
    Object& ball = scene().instantiate(*snowball, {p.x, p.y + 0.5f * s.y, p.z - 2}, {0, 0, 0});
    ball.setLocalScale(s);
    scene().destroy(pile);
    SoundControl::SE("snowball");
}

}  // namespace wl
