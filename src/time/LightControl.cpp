/*
 * Each frame turns the lighting's angle into one night fraction and sets the rays, sun, moon and
 * camera light to match.
 */
#include "LightControl.h"

#include <cmath>

#include "platform/scene.h"
#include "time/LightAngles.h"

namespace wl {

void LightControl::start() { sunHome = sun->localPosition(); }

void LightControl::update() {
    float angle = lighting->euler().x;
    using namespace lightAngle;
    // Morning's 45 gives 5/30, about 0.17.
    float night = clamp01((angle - kDay) / (kNight - kDay));
    rays->sprite()->color.a = rayOpacity * std::pow(1 - night, 1.5f);
    // The rays swing lower as the sun does.
    Vec3 turn = rays->localEuler();
    // From -20 by day to -56 at night.
    rays->setLocalEuler({turn.x, turn.y, -20 - (angle - kDay) * 1.2f});
    scene().camera().light = lerp(Color{1, 1, 1, 1}, nightShade, night);
    sun->sprite()->color.a = 1 - night;
    // Measured from the starting place, so the drop doesn't add up over frames.
    sun->setLocalPosition({sunHome.x, sunHome.y - night * 3, sunHome.z});
    moon->sprite()->color.a = night;
}

}  // namespace wl
