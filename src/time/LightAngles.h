#pragma once

namespace wl {

// The lighting object's angle (its rotation about x) at each hour. The hour clock fades it from
// one to the next; the light's look is drawn from where it stands between the day and the night.
namespace lightAngle {
constexpr float kMorning = 45;
constexpr float kDay = 40;  // the lowest: the sun at its brightest
constexpr float kEvening = 45;
constexpr float kNight = 70;  // the highest: the moon out, the woodland in its night shade
}  // namespace lightAngle

}  // namespace wl
