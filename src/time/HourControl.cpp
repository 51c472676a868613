#include "HourControl.h"

#include "platform/content.h"
#include "platform/scene.h"
#include "time/SeasonControl.h"

namespace wl {

std::string HourControl::hour = "day";

void HourControl::start() {
    startRoutine("NextHour", NextHour());
    startRoutine("NextSeason", NextSeason());
}

const HourControl::Look HourControl::kLooks[4] = {
    {"morning", &HourControl::summerMorningSky, &HourControl::summerMorningFog, &HourControl::winterMorningSky,
     &HourControl::winterMorningFog, &HourControl::morningCloud, &HourControl::morningLight},
    {"day", &HourControl::summerDaySky, &HourControl::summerDayFog, &HourControl::winterDaySky,
     &HourControl::winterDayFog, &HourControl::dayCloud, &HourControl::dayLight},
    {"evening", &HourControl::summerEveningSky, &HourControl::summerEveningFog, &HourControl::winterEveningSky,
     &HourControl::winterEveningFog, &HourControl::eveningCloud, &HourControl::eveningLight},
    {"night", &HourControl::summerNightSky, &HourControl::summerNightFog, &HourControl::winterNightSky,
     &HourControl::winterNightFog, &HourControl::nightCloud, &HourControl::nightLight},
};

const HourControl::Look* HourControl::lookOf(const std::string& h) {
    for (const Look& l : kLooks)
        if (h == l.hour) return &l;
    return nullptr;
}

Routine HourControl::NextHour() {
    for (;;) {
        // 1.
        co_await wait(20);
        // 2. The next hour and what it fades to; in winter the cloud always takes the night's grey.
        const std::string& season = SeasonControl::season;
        bool summer = season == "summer", winter = season == "winter";
        const Look* now = lookOf(hour);
        if ((summer || winter) && now) {
            const Look& next = kLooks[(now - kLooks + 1) % 4];
            hour = next.hour;
            targetSky = this->*(summer ? next.summerSky : next.winterSky);
            targetFog = this->*(summer ? next.summerFog : next.winterFog);
            targetCloud = summer ? this->*next.summerCloud : nightCloud;
            targetLight = this->*next.light;
            if (hour == "night") NewStars();
        }
        // 3. The fade starts from what is on screen now.
        currentSky = scene().camera().background;
        currentFog = fog->sprite()->color;
        currentCloud = cloud->sprite()->color;
        currentLight = lighting->euler().x;
        // 4.
        next = true;
    }
}

void HourControl::update() {
    // 1.
    if (!next) return;
    // 2. Two seconds at any frame rate.
    delta += scene().deltaTime() * 0.5f;
    // 3.
    float t = clamp01(delta);
    Color sky = lerp(currentSky, targetSky, t);
    scene().camera().background = {sky.r, sky.g, sky.b, 1};
    Color f = lerp(currentFog, targetFog, t);
    fog->sprite()->color = {f.r, f.g, f.b, 1};
    cloud->sprite()->color = lerp(currentCloud, targetCloud, t);
    lighting->setEuler({lerp(currentLight, targetLight, t), 0, 0});
    // 4. This frame applied t = 1, so the targets are reached exactly.
    if (delta > 1) stopFade();
}

Routine HourControl::NextSeason() {
    for (;;) {
        // 1.
        co_await until([] { return SeasonControl::season == "winter"; });
        // 2. At once, the winter colours of the hour; the light stays where it is.
        stopFade();
        if (const Look* look = lookOf(hour)) {
            scene().camera().background = this->*look->winterSky;
            fog->sprite()->color = this->*look->winterFog;
        }
        cloud->sprite()->color = nightCloud;
        // 3.
        co_await until([] { return SeasonControl::season == "summer"; });
        // 4.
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
        // 1.
        float s = sky->position().x;
        float x = scene().random().range(s - 25, s + 25);
        float y = scene().random().range(4.0f, 10.0f);
        // 2.
        // At the template's own depth: behind the moon and the cloud, in front of the sky.
        Object& clone = scene().instantiate(*star, {x, y, star->position.z}, {0, 0, 0});
        // 3.
        clone.setParent(sky.get(), true);
    }
}

}  // namespace wl
