#pragma once
#include "platform/behaviour.h"

namespace wl {

// The rainbow shows while it rains by day in summer: 3 seconds after rain and day first meet it
// moves to the middle of the view and fades in over 5 seconds; once either is over it waits 3
// seconds and fades out. Winter hides it at once and for as long as it lasts. It starts fully
// transparent and is never tapped.
class RainbowControl : public Behaviour {
public:
    WL_BEHAVIOUR(RainbowControl)
    void describe(Describer& d) override { d.part(sprite); }
    void start() override;
    void update() override;

    bool isShowing() const { return showing; }  // read by tests

private:
    Routine ON();
    Routine OFF();
    Routine Hidden();
    bool rainbowWeather() const;

    Sprite* sprite = nullptr;
    bool showing = false;    // fading in or shown
    float fadeSpeed = 0.2f;  // opacity per second
    float waitTime = 3;      // seconds before each fade
};

}  // namespace wl
