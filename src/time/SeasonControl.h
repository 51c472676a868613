#pragma once
#include <string>

#include "platform/behaviour.h"

namespace wl {

// The woodland's season, "summer" or "winter". Readers look at it themselves, most of them in a
// routine that waits for it to take a value; only the season button changes it.
class SeasonControl : public Behaviour {
public:
    const char* className() const override { return "SeasonControl"; }

    static std::string season;
    static void resetStatics() { season = "summer"; }
};

}  // namespace wl
