#pragma once
#include <string>

#include "platform/behaviour.h"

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

}  // namespace wl
