#include "HourControl.h"

#include "platform/content.h"
#include "platform/scene.h"
#include "time/LightAngles.h"
#include "time/SeasonControl.h"

namespace wl {

void HourControl::start() {
    startRoutine("NextHour", NextHour());
    startRoutine("NextSeason", NextSeason());
}

const HourControl::Look HourControl::kLooks[4] = {
    {"morning", &HourControl::summerMorningSky, &HourControl::summerMorningFog, &HourControl::winterMorningSky,
     &HourControl::winterMorningFog, &HourControl::morningCloud, lightAngle::kMorning},
    {"day", &HourControl::summerDaySky, &HourControl::summerDayFog, &HourControl::winterDaySky,
     &HourControl::winterDayFog, &HourControl::dayCloud, lightAngle::kDay},
    {"evening", &HourControl::summerEveningSky, &HourControl::summerEveningFog, &HourControl::winterEveningSky,
     &HourControl::winterEveningFog, &HourControl::eveningCloud, lightAngle::kEvening},
    {"night", &HourControl::summerNightSky, &HourControl::summerNightFog, &HourControl::winterNightSky,
     &HourControl::winterNightFog, &HourControl::nightCloud, lightAngle::kNight},
};

const HourControl::Look* HourControl::lookOf(const std::string& h) {
    for (const Look& l : kLooks)
        if (h == l.hour) return &l;
    return nullptr;
}

Routine HourControl::NextHour() {
    for (;;) {
        co_await wait(20);
        // The next hour and what it fades to; in winter the cloud always takes the night's grey.
        // An hour or a season the clock does not know leaves the colours as they are.
        const std::string& season = SeasonControl::season;
        bool summer = season == "summer", winter = season == "winter";
        const Look* now = lookOf(hour);
        if ((summer || winter) && now) {
            const Look& next = kLooks[(now - kLooks + 1) % 4];
            hour = next.hour;
            targetSky = this->*(summer ? next.summerSky : next.winterSky);
            targetFog = this->*(summer ? next.summerFog : next.winterFog);
            targetCloud = summer ? this->*next.summerCloud : nightCloud;
            targetLight = next.light;
            if (hour == "night") NewStars();
        }
        // The fade starts from what is on screen now.
        currentSky = scene().camera().background;
        currentFog = fog->sprite()->color;
        currentCloud = cloud->sprite()->color;
        currentLight = lighting->euler().x;
        next = true;
    }
}

void HourControl::update() {
    if (!next) return;
    // Two seconds at any frame rate.
    delta += scene().deltaTime() * 0.5f;
    float t = clamp01(delta);
    Color sky = lerp(currentSky, targetSky, t);
    scene().camera().background = {sky.r, sky.g, sky.b, 1};
    Color f = lerp(currentFog, targetFog, t);
    fog->sprite()->color = {f.r, f.g, f.b, 1};
    cloud->sprite()->color = lerp(currentCloud, targetCloud, t);
    lighting->setEuler({lerp(currentLight, targetLight, t), 0, 0});
    // This frame applied t = 1, so the targets are reached exactly.
    if (delta > 1) stopFade();
}

Routine HourControl::NextSeason() {
    for (;;) {
        co_await untilSeason("winter");
        // At once, the winter colours of the hour; the light stays where it is.
        stopFade();
        if (const Look* look = lookOf(hour)) {
            scene().camera().background = this->*look->winterSky;
            fog->sprite()->color = this->*look->winterFog;
        }
        cloud->sprite()->color = nightCloud;
        co_await untilSeason("summer");
        stopFade();
        if (const Look* look = lookOf(hour)) {
            scene().camera().background = this->*look->summerSky;
            fog->sprite()->color = this->*look->summerFog;
            cloud->sprite()->color = this->*look->summerCloud;
        }
    }
}

void HourControl::NewStars() {
    for (int i = 0; i < 50; ++i) {
        // Over the whole 50-unit woodland, wherever the sky stands now.
        float s = sky->position().x;
        float x = scene().random().range(s - 25, s + 25);
        float y = scene().random().range(4.0f, 10.0f);
        // At the template's own depth: behind the moon and the cloud, in front of the sky.
        Object& clone = scene().instantiate(*star, {x, y, star->position.z}, {0, 0, 0});
        clone.setParent(sky.get(), true);
    }
}

}  // namespace wl
