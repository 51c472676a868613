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
    startRoutine("Appear", Appear());
    startRoutine("Hidden", Hidden());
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
    co_await untilSeason(scene(), Season::Summer);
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
    SoundControl::SE(scene(), snowballSound);
}

}  // namespace wl
