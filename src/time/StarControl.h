#pragma once
#include "platform/behaviour.h"

namespace wl {

// One star of the night: lights up after a moment, shoots away with a trail when tapped, fades
// out in the morning and hides in winter.
class StarControl : public Behaviour {
public:
    WL_BEHAVIOUR(StarControl)
    void describe(Describer& d) override {
        d.carries(Describer::Needs::Sprite);
        d.carries(Describer::Needs::Collider);
        d.resource("stardust", dust);
        d.sound("star", starSound);
        d.handler("Click", [this] { Click(); });
    }
    void start() override;
    void update() override;

    void Click();

    // Read by tests.
    bool shooting() const { return shoot; }
    ObjectRef trail() const { return stardust; }

private:
    Sound starSound;
    Routine Shine();
    Routine Hidden();
    void destroyWithTrail();

    const Template* dust = nullptr;  // the trail's template
    ObjectRef stardust;
    Sprite* sr = nullptr;
    Collider* col = nullptr;
    Vec3 startPos{0, 0, 0};
    float delta = 0;
    bool shoot = false;
};

}  // namespace wl
