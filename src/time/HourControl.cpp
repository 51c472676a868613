#include "HourControl.h"

#include "platform/scene.h"
#include "time/SeasonControl.h"

namespace wl {

std::string HourControl::hour = "day";

void HourControl::start() {
    startRoutine("NextHour", NextHour());
    startRoutine("NextSeason", NextSeason());
}

Routine HourControl::NextHour() {
    for (;;) {
        // 1.
        co_await wait(20);
        // 2. The next hour and what it fades to; in winter the cloud always takes the night's grey.
        const std::string& season = SeasonControl::season;
        bool summer = season == "summer", winter = season == "winter";
        if (summer || winter) {
            if (hour == "morning") {
                hour = "day";
                targetSky = summer ? summerDaySky : winterDaySky;
                targetFog = summer ? summerDayFog : winterDayFog;
                targetCloud = summer ? dayCloud : nightCloud;
                targetLight = dayLight;
            } else if (hour == "day") {
                hour = "evening";
                targetSky = summer ? summerEveningSky : winterEveningSky;
                targetFog = summer ? summerEveningFog : winterEveningFog;
                targetCloud = summer ? eveningCloud : nightCloud;
                targetLight = eveningLight;
            } else if (hour == "evening") {
                hour = "night";
                targetSky = summer ? summerNightSky : winterNightSky;
                targetFog = summer ? summerNightFog : winterNightFog;
                targetCloud = nightCloud;
                targetLight = nightLight;
                NewStars();
            } else if (hour == "night") {
                hour = "morning";
                targetSky = summer ? summerMorningSky : winterMorningSky;
                targetFog = summer ? summerMorningFog : winterMorningFog;
                targetCloud = summer ? morningCloud : nightCloud;
                targetLight = morningLight;
            }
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
        // 2.
        stopFade();
        if (hour == "morning") { scene().camera().background = winterMorningSky; fog->sprite()->color = winterMorningFog; }
        else if (hour == "day") { scene().camera().background = winterDaySky; fog->sprite()->color = winterDayFog; }
        else if (hour == "evening") { scene().camera().background = winterEveningSky; fog->sprite()->color = winterEveningFog; }
        else if (hour == "night") { scene().camera().background = winterNightSky; fog->sprite()->color = winterNightFog; }
        cloud->sprite()->color = nightCloud;
        // 3.
        co_await until([] { return SeasonControl::season == "summer"; });
        // 4.
        stopFade();
        if (hour == "morning") {
            scene().camera().background = summerMorningSky;
            fog->sprite()->color = summerMorningFog;
            cloud->sprite()->color = morningCloud;
        } else if (hour == "day") {
            scene().camera().background = summerDaySky;
            fog->sprite()->color = summerDayFog;
            cloud->sprite()->color = dayCloud;
        } else if (hour == "evening") {
            scene().camera().background = summerEveningSky;
            fog->sprite()->color = summerEveningFog;
            cloud->sprite()->color = eveningCloud;
        } else if (hour == "night") {
            scene().camera().background = summerNightSky;
            fog->sprite()->color = summerNightFog;
            cloud->sprite()->color = nightCloud;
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
        Object& clone = scene().instantiate(*star, {x, y, 9}, {0, 0, 0});
        // 3.
        clone.setParent(sky.get(), true);
    }
}

}  // namespace wl
