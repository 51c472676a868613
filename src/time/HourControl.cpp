#include "HourControl.h"

#include "platform/prefab.h"
#include "platform/scene.h"
#include "time/LightAngles.h"
#include "time/SeasonControl.h"

namespace wl {

void HourControl::start() {
    // The fog and the cloud take the hour's own colours, the night's included: the woodland's
    // light on top would darken them twice.
    fog->setOwnLight(true);
    cloud->setOwnLight(true);
    // The stars stand in front of the sky's colliders (a tree's tip over one still grows its
    // leaves) but are drawn with the sky, behind the moon, the hills and the cloud.
    sky->addSortingGroup();
    startRoutine("NextHour", NextHour());
    startRoutine("NextSeason", NextSeason());
}

const char* hourName(Hour hour) {
    static const char* names[] = {"morning", "day", "evening", "night"};
    return names[int(hour)];
}

const HourControl::Look HourControl::kLooks[4] = {
    {&HourControl::summerMorningSky, &HourControl::summerMorningFog, &HourControl::winterMorningSky,
     &HourControl::winterMorningFog, &HourControl::morningCloud, lightAngle::kMorning},
    {&HourControl::summerDaySky, &HourControl::summerDayFog, &HourControl::winterDaySky,
     &HourControl::winterDayFog, &HourControl::dayCloud, lightAngle::kDay},
    {&HourControl::summerEveningSky, &HourControl::summerEveningFog, &HourControl::winterEveningSky,
     &HourControl::winterEveningFog, &HourControl::eveningCloud, lightAngle::kEvening},
    {&HourControl::summerNightSky, &HourControl::summerNightFog, &HourControl::winterNightSky,
     &HourControl::winterNightFog, &HourControl::nightCloud, lightAngle::kNight},
};

Routine HourControl::NextHour() {
    for (;;) {
        co_await wait(20);
        // The next hour and what it fades to; in winter the cloud always takes the night's grey.
        Hour& now = shared(scene()).hour;
        now = Hour((int(now) + 1) % 4);
        const Look& look = kLooks[int(now)];
        bool summer = season(scene()) == Season::Summer;
        targetSky = this->*(summer ? look.summerSky : look.winterSky);
        targetFog = this->*(summer ? look.summerFog : look.winterFog);
        targetCloud = summer ? this->*look.summerCloud : nightCloud;
        targetLight = look.light;
        if (now == Hour::Night) NewStars();
        // The fade starts from what is on screen now.
        currentSky = scene().camera().background;
        currentFog = fog->sprite()->color;
        currentCloud = cloud->sprite()->color;
        currentLight = lighting->euler().x;
        fadeRunning = true;
    }
}

void HourControl::update() {
    if (!fadeRunning) return;
    // Two seconds at any frame rate.
    progress += scene().deltaTime() * 0.5f;
    float t = clamp01(progress);
    Color sky = lerp(currentSky, targetSky, t);
    scene().camera().background = {sky.r, sky.g, sky.b, 1};
    Color fogColour = lerp(currentFog, targetFog, t);
    fog->sprite()->color = {fogColour.r, fogColour.g, fogColour.b, 1};
    cloud->sprite()->color = lerp(currentCloud, targetCloud, t);
    lighting->setEuler({lerp(currentLight, targetLight, t), 0, 0});
    // This frame applied t = 1, so the targets are reached exactly.
    if (progress > 1) stopFade();
}

Routine HourControl::NextSeason() {
    for (;;) {
        co_await untilSeason(scene(), Season::Winter);
        // At once, the winter colours of the hour; the light stays where it is.
        stopFade();
        const Look& winterLook = kLooks[int(hour(scene()))];
        scene().camera().background = this->*winterLook.winterSky;
        fog->sprite()->color = this->*winterLook.winterFog;
        cloud->sprite()->color = nightCloud;
        co_await untilSeason(scene(), Season::Summer);
        stopFade();
        const Look& summerLook = kLooks[int(hour(scene()))];
        scene().camera().background = this->*summerLook.summerSky;
        fog->sprite()->color = this->*summerLook.summerFog;
        cloud->sprite()->color = this->*summerLook.summerCloud;
    }
}

void HourControl::NewStars() {
    for (int i = 0; i < 50; ++i) {
        // Over the whole 50-unit woodland, wherever the sky stands now.
        float skyX = sky->position().x;
        float x = scene().random().range(skyX - 25, skyX + 25);
        float y = scene().random().range(4.0f, 10.0f);
        // At the template's own depth, drawn with the sky.
        Object& clone = scene().instantiate(*star, {x, y, star->position.z}, {0, 0, 0});
        clone.setParent(sky.get(), true);
    }
}

}  // namespace wl
