#pragma once
#include "platform/behaviour.h"

namespace wl {

class Animator;

// A flower the rain brings up: a petal in one of four colours, a wiggle and a sound at each tap,
// its ending after a minute; gone at once when winter comes.
class FlowerControl : public Behaviour {
public:
    WL_BEHAVIOUR(FlowerControl)
    void describe(Describer& d) override {
        d.part(anim);
        d.part(collider);
        d.child("petal", petal);
        d.sound("flower", flowerSound);
        d.handler("Click", [this] { Click(); });
    }
    void start() override;

    void Click();

    // The petal colours, out of 255; each equally likely.
    static constexpr int kPetalColours[4][3] = {{242, 155, 118}, {241, 158, 194}, {250, 205, 137}, {136, 171, 218}};
    static constexpr float kLifetime = 60;  // seconds of being tappable
    static constexpr float kEndLength = 1;  // the "end" animation before the flower goes

private:
    Sound flowerSound;
    Routine END();
    Routine Hidden();

    Animator* anim = nullptr;
    Collider* collider = nullptr;
    Sprite* petal = nullptr;
};

}  // namespace wl
