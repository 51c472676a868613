#include "StarControl.h"

#include "app/SoundControl.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "time/HourControl.h"
#include "time/SeasonControl.h"

namespace wl {

void StarControl::start() {
    startPos = object().localPosition();
    // Dark and untappable until it lights up.
    sprite->shown = false;
    collider->setEnabled(false);
    startRoutine("Shine", Shine());
    startRoutine("Hidden", Hidden());
}

Routine StarControl::Shine() {
    co_await wait(scene().random().range(1.5f, 3.0f));
    sprite->shown = true;
    shining = true;
    collider->setEnabled(!behindTheCloud());
}

bool StarControl::behindTheCloud() const {
    // Drawn with the sky, a star is hidden by whatever of the sky's own stands in front of it.
    return scene().physics().queryPoint(object().position().xy(), kDefaultQueryMask, kSkyThingsDepth) != nullptr;
}

void StarControl::destroyWithTrail() {
    if (Object* trail = shootingTrail.get()) scene().destroy(*trail);
    scene().destroy(object());
}

void StarControl::update() {
    const float dt = scene().deltaTime();
    const bool morning = hour(scene()) == Hour::Morning;
    // Where the drifting cloud covers it, a press is the cloud's.
    if (shining && !shoot && !morning) {
        const bool tappable = !behindTheCloud();
        if (collider->enabled() != tappable) collider->setEnabled(tappable);
    }
    // Morning: fade out over two seconds, then go.
    if (morning && !shoot) {
        collider->setEnabled(false);
        morningFade += dt * 0.5f;
        float t = clamp01(morningFade);
        sprite->color = {1, 1, 1, lerp(255.0f, 0.0f, t) / 255.0f};
        if (morningFade > 1) {
            destroyWithTrail();
            return;
        }
    }
    // Shooting: down to the left, the trail following, until it leaves the woodland.
    if (shoot) {
        Vec3 p = object().localPosition();
        object().setLocalPosition({p.x - 5 * dt, p.y - 3.5f * dt, p.z});
        if (Object* trail = shootingTrail.get()) trail->setPosition(object().position());
        if (object().position().x < -27) destroyWithTrail();
    }
}

void StarControl::Click() {
    // A star shoots once; more taps on it do nothing.
    if (shoot) return;
    shoot = true;
    // Made where the star is, so no particle is born at the template's own place first.
    Object& trail = scene().instantiate(*stardust, object().position(), {0, 0, 0});
    shootingTrail = &trail;
    trail.setParent(object().parent(), true);
    // The trail's particles stay where they were born in the sky, so they draw a streak.
    trail.particles()->simulationSpace = object().parent();
    SoundControl::SE(scene(), starSound);
}

Routine StarControl::Hidden() {
    for (;;) {
        co_await untilSeason(scene(), Season::Winter);
        if (shoot) {
            destroyWithTrail();
            co_return;
        }
        // Out of sight above the sky until summer puts it back.
        object().setLocalPosition({0, 100, 0});
        co_await untilSeason(scene(), Season::Summer);
        object().setLocalPosition(startPos);
    }
}

}  // namespace wl
