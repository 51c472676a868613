#include "RainbowControl.h"

#include "platform/scene.h"
#include "platform/waits.h"
#include "time/HourControl.h"
#include "time/SeasonControl.h"
#include "weather/CloudControl.h"

namespace wl {

namespace {
constexpr Color kShown{1, 1, 1, 1};
constexpr Color kGone{1, 1, 1, 0};
}  // namespace

void RainbowControl::start() { startRoutine("Hidden", Hidden()); }

// Winter has no rainbow, whatever the rain and the hour do while it lasts.
bool RainbowControl::rainbowWeather() const {
    return season(scene()) == Season::Summer && hour(scene()) == Hour::Day && CloudControl::shared(scene()).raining;
}

void RainbowControl::update() {
    if (showing) {
        if (rainbowWeather()) return;
        startRoutine("OFF", OFF());
        stopRoutine("ON");
        showing = false;
    } else if (rainbowWeather() && sprite->color.a == 0) {
        // Only from nothing: a rainbow still fading out finishes first.
        startRoutine("ON", ON());
        showing = true;
    }
}

Routine RainbowControl::ON() {
    co_await wait(waitTime);
    // Under the middle of the view as it is now; panning later leaves it where it stands.
    Vec2 middle = scene().camera().viewportToWorld({0.5f, 0});
    Vec3 p = object().position();
    object().setPosition({middle.x, p.y, p.z});
    co_await fadeTint(*sprite, kShown, fadeSpeed);
}

Routine RainbowControl::OFF() {
    co_await wait(waitTime);
    co_await fadeTint(*sprite, kGone, fadeSpeed);
}

Routine RainbowControl::Hidden() {
    for (;;) {
        co_await untilSeason(scene(), Season::Winter);
        stopRoutine("ON");
        stopRoutine("OFF");
        showing = false;
        sprite->color = kGone;
        co_await untilSeason(scene(), Season::Summer);
    }
}

}  // namespace wl
