#include "NutControl.h"

#include <algorithm>

#include "app/SoundControl.h"
#include "platform/layers.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "time/SeasonControl.h"

namespace wl {

namespace {
constexpr float kRemoveBelowY = -10;     // out of the scene
constexpr float kSplashSeconds = 1;
constexpr float kSplashPerNutScale = 1.0f / 6;
constexpr float kSplashMaxStartSize = 0.2f;
}  // namespace

void NutControl::start() {
    // The waterfall's drops collide with this layer only.
    object().setLayer(layer::kNuts);
    startRoutine("Hidden", Hidden());
}

Routine NutControl::Hidden() {
    co_await untilSeason(scene(), Season::Winter);
    scene().destroy(object());
}

void NutControl::update() {
    if (object().position().y <= kRemoveBelowY) scene().destroy(object());
}

void NutControl::Click() {
    scene().physics().addForce(object(), {0, force});
    SoundControl::SE(scene(), nutsSound);
}

void NutControl::onTriggerStay(const Contact& c) {
    Object& pond = *c.other;
    if (pond.name() != "pond") return;
    const Vec3 at = object().position();
    if (!(at.y < pond.position().y) || hasSplashed) return;
    hasSplashed = true;
    // On the water's surface above the sinking nut, turned so that its z axis points up.
    Object& drops = scene().instantiate(*splash, {at.x, pond.position().y, at.z}, {-90, 0, 0});
    const float spread = object().localScale().x * kSplashPerNutScale;
    ParticleEmitter& emitter = *drops.particles();
    emitter.shapeScale = {spread, 0, spread};
    emitter.startSize = std::clamp(spread, 0.0f, kSplashMaxStartSize);
    scene().destroy(drops, kSplashSeconds);
    SoundControl::SE(scene(), waterDropSound);
}

}  // namespace wl
