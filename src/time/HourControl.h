#pragma once
#include <string>

#include "platform/behaviour.h"
#include "platform/scene.h"

namespace wl {

// The hours in the order the clock steps through them.
enum class Hour { Morning, Day, Evening, Night };
// The hour's name where the dump meets it: "morning", "day", "evening", "night".
const char* hourName(Hour hour);

// The woodland's clock: steps the hour every 20 seconds, cross-fades sky, fog, cloud and light
// to the new hour's colours, scatters stars at nightfall and repaints at once when the season turns.
class HourControl : public Behaviour {
public:
    WL_BEHAVIOUR(HourControl)
    struct Shared {
        Hour hour = Hour::Day;
        void describe(ClassDescriber& d) const { d.sharedText("hour", hourName(hour)); }
    };
    static Shared& shared(const Scene& scene) { return scene.classState<Shared>(); }
    void describe(Describer& d) override {
        d.field("lighting", lighting);
        d.field("star", star);
        d.field("sky", sky);
        d.field("fog", fog, Describer::Needs::Sprite);
        d.field("cloud", cloud, Describer::Needs::Sprite);
        d.field("summerMorningSky", summerMorningSky);
        d.field("summerMorningFog", summerMorningFog);
        d.field("summerDaySky", summerDaySky);
        d.field("summerDayFog", summerDayFog);
        d.field("summerEveningSky", summerEveningSky);
        d.field("summerEveningFog", summerEveningFog);
        d.field("summerNightSky", summerNightSky);
        d.field("summerNightFog", summerNightFog);
        d.field("winterMorningSky", winterMorningSky);
        d.field("winterMorningFog", winterMorningFog);
        d.field("winterDaySky", winterDaySky);
        d.field("winterDayFog", winterDayFog);
        d.field("winterEveningSky", winterEveningSky);
        d.field("winterEveningFog", winterEveningFog);
        d.field("winterNightSky", winterNightSky);
        d.field("winterNightFog", winterNightFog);
        d.field("morningCloud", morningCloud);
        d.field("dayCloud", dayCloud);
        d.field("eveningCloud", eveningCloud);
        d.field("nightCloud", nightCloud);
    }
    void start() override;
    void update() override;

    ObjectRef lighting;
    const Template* star = nullptr;
    ObjectRef sky;
    ObjectRef fog;
    ObjectRef cloud;
    Color summerMorningSky, summerMorningFog, summerDaySky, summerDayFog, summerEveningSky, summerEveningFog,
        summerNightSky, summerNightFog;
    Color winterMorningSky, winterMorningFog, winterDaySky, winterDayFog, winterEveningSky, winterEveningFog,
        winterNightSky, winterNightFog;
    Color morningCloud, dayCloud, eveningCloud, nightCloud;

    // Read by tests.
    bool fading() const { return fadeRunning; }
    float fadeProgress() const { return progress; }

private:
    // One hour's look: its colours in both seasons and its light angle.
    struct Look {
        Color HourControl::*summerSky;
        Color HourControl::*summerFog;
        Color HourControl::*winterSky;
        Color HourControl::*winterFog;
        Color HourControl::*summerCloud;  // in winter the cloud always takes nightCloud
        float light;  // the lighting's angle at this hour
    };
    static const Look kLooks[4];  // by hour: morning, day, evening, night

    Routine NextHour();
    Routine NextSeason();
    void NewStars();
    void stopFade() { fadeRunning = false; progress = 0; }

    Color currentSky{0, 0, 0, 0}, currentFog{0, 0, 0, 0}, currentCloud{0, 0, 0, 0};
    Color targetSky{0, 0, 0, 0}, targetFog{0, 0, 0, 0}, targetCloud{0, 0, 0, 0};
    float progress = 0;  // of the fade to the hour's look, 0 to 1 over two seconds
    float currentLight = 0;
    float targetLight = 0;
    bool fadeRunning = false;
};

inline Hour hour(const Scene& scene) { return HourControl::shared(scene).hour; }

}  // namespace wl
