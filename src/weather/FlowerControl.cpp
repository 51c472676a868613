/*
 * Gives each new flower a random petal colour and starts two routines, either of which destroys
 * it: END by age, Hidden as soon as it is winter.
 */
#include "FlowerControl.h"

#include "app/SoundControl.h"
#include "platform/animator.h"
#include "platform/scene.h"
#include "time/SeasonControl.h"

namespace wl {

void FlowerControl::start() {
    // The upper bound is left out: 1 to 4, less 1, picks row 0 to 3.
    const int* rgb = kPetalColours[scene().random().range(1, 5) - 1];
    petal->color = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1};
    startRoutine("END", END());
    startRoutine("Hidden", Hidden());
}

void FlowerControl::Click() {
    anim->setTrigger("touch");
    SoundControl::SE(scene(), flowerSound);
}

Routine FlowerControl::END() {
    co_await wait(kLifetime);
    anim->setTrigger("end");
    collider->setEnabled(false);
    co_await wait(kEndLength);
    scene().destroy(object());
}

Routine FlowerControl::Hidden() {
    co_await untilSeason(scene(), Season::Winter);
    scene().destroy(object());
}

}  // namespace wl
