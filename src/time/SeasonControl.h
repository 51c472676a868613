#pragma once
#include <string>

#include "platform/behaviour.h"
#include "platform/parts.h"

namespace wl {

// The woodland's season, "summer" or "winter". Readers look at it themselves, most of them in a
// routine that waits for it to take a value; only the season button changes it.
class SeasonControl : public Behaviour {
public:
    WL_BEHAVIOUR(SeasonControl)
    static void describeClass(ClassDescriber& d) { d.shared("season", season, "summer"); }

    static inline std::string season;
};

// The season watcher's wait: goes on at once if the season already is that one, else on the
// first frame that finds it so.
inline WaitUntil untilSeason(std::string name) {
    return until([name = std::move(name)] { return SeasonControl::season == name; });
}

// The two-way season watcher of a sprite worn only in winter (an animal's hat): shown at each
// change to winter, hidden at each change to summer. Nothing is applied before the first test, so
// until then the sprite keeps the visibility its content gives it; in winter the first test is at once.
inline Routine showInWinter(Sprite& sprite) {
    for (;;) {
        co_await untilSeason("winter");
        sprite.shown = true;
        co_await untilSeason("summer");
        sprite.shown = false;
    }
}

}  // namespace wl
