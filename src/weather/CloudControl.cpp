#include "CloudControl.h"

#include "app/SoundControl.h"
#include "platform/audio.h"
#include "platform/particles.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/waits.h"

namespace wl {

void CloudControl::start() {
    startPos = object().localPosition().x;
    startRoutine("APPEAR", APPEAR());
    startRoutine("NEW_FLOWER", NEW_FLOWER());
    startRoutine("RainSE", RainSE());
}

ParticleEmitter& CloudControl::rainEmitter() const { return *rain->particles(); }

void CloudControl::update() {
    // Right from the start to kDriftLength further and back, for ever; only x moves.
    Vec3 p = object().localPosition();
    p.x = startPos + pingPong(float(scene().time()) * kDriftSpeed, kDriftLength);
    object().setLocalPosition(p);
}

bool& CloudControl::raining() const { return shared(scene()).raining; }

void CloudControl::Click() {
    Vec2 at = scene().camera().screenToWorld(scene().input().pointerPosition());
    Object& puff = scene().instantiate(*particle, {at.x, at.y, object().position().z}, {0, 0, 0});
    // The puff is made of the cloud, so it takes the cloud's colour of the hour.
    puff.particles()->startColor = sprite->color;
    scene().destroy(puff, 1);

    // Drops already falling keep falling either way.
    if (raining()) {
        raining() = false;
        rainEmitter().stop();
    } else {
        raining() = true;
        rainEmitter().play();
    }
    SoundControl::SE(scene(), cloudSound);
}

Routine CloudControl::APPEAR() {
    for (;;) {
        co_await until([this] { return sprite->color.a == 0; });
        // A cloud that is not there can neither be tapped nor rain.
        collider->setEnabled(false);
        raining() = false;
        rainEmitter().stop();
        co_await until([this] { return sprite->color.a != 0; });
        collider->setEnabled(true);
    }
}

Routine CloudControl::NEW_FLOWER() {
    for (;;) {
        co_await until([this] { return raining(); });
        co_await wait(kFlowerEvery);
        // Anywhere in the meadow, wherever the cloud is; one already on its way comes up even if
        // the rain stopped meanwhile.
        float x = scene().random().range(kMeadowLeft, kMeadowRight);
        scene().instantiate(*flower, {x, kFlowerY, kFlowerZ}, {0, 0, 0});
    }
}

// The rain sound moves towards the volume at one unit a second for as long as the rain stays on
// (or off) as it was when the swell began.
Routine CloudControl::swellRainSound(float volume, bool whileRaining) {
    return stepWhile([this, volume, whileRaining] { return raining() == whileRaining && rainSound->volume != volume; },
                     [this, volume](float dt) { scene().audio().setVolume(*rainSound, moveTowards(rainSound->volume, volume, dt)); });
}

Routine CloudControl::RainSE() {
    for (;;) {
        // Swells to full in one second; a change of the rain midway turns it round from there.
        co_await until([this] { return raining(); });
        co_await swellRainSound(1, true);
        co_await until([this] { return !raining(); });
        co_await swellRainSound(0, false);
    }
}

}  // namespace wl
