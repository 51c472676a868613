#include "RainbowControl.h"

#include "platform/scene.h"
#include "platform/waits.h"
#include "time/HourControl.h"
#include "time/SeasonControl.h"
#include "weather/CloudControl.h"

namespace wl {

void RainbowControl::start() {
    sr = object().sprite();
    startRoutine("Hidden", Hidden());
}

bool RainbowControl::dayAndRain() const { return hour(scene()) == Hour::Day && CloudControl::shared(scene()).raining; }

void RainbowControl::tint(float opacity) { sr->color = {1, 1, 1, opacity}; }

void RainbowControl::update() {
    if (s) {
        if (dayAndRain()) return;
        startRoutine("OFF", OFF());
        stopRoutine("ON");
        s = false;
    } else if (dayAndRain() && sr->color.a == 0) {
        // Only from nothing: a rainbow still fading out finishes first.
        startRoutine("ON", ON());
        s = true;
    }
}

Routine RainbowControl::ON() {
    co_await wait(waitTime);
    // Under the middle of the view as it is now; panning later leaves it where it stands.
    Vec2 middle = scene().camera().viewportToWorld({0.5f, 0});
    Vec3 p = object().position();
    object().setPosition({middle.x, p.y, p.z});
    while (sr->color.a != 1) {
        tint(moveTowards(sr->color.a, 1, fadeSpeed * co_await frameTime()));
        co_await nextFrame();
    }
}

Routine RainbowControl::OFF() {
    co_await wait(waitTime);
    while (sr->color.a != 0) {
        tint(moveTowards(sr->color.a, 0, fadeSpeed * co_await frameTime()));
        co_await nextFrame();
    }
}

Routine RainbowControl::Hidden() {
    for (;;) {
        co_await untilSeason(scene(), Season::Winter);
        stopRoutine("ON");
        stopRoutine("OFF");
        s = false;
        tint(0);
        co_await untilSeason(scene(), Season::Summer);
    }
}

}  // namespace wl
