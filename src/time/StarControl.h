#pragma once
#include "platform/behaviour.h"

namespace wl {

// One star of the night: lights up after a moment, shoots away with a trail when tapped, fades
// out in the morning and hides in winter. It stands in front of the sky's colliders, so a tree's
// tip over it grows leaves, and is drawn with the sky, behind the moon and the cloud.
class StarControl : public Behaviour {
public:
    WL_BEHAVIOUR(StarControl)
    void describe(Describer& d) override {
        d.part(sprite);
        d.part(collider);
        d.resource("stardust", stardust);
        d.carries(stardust, Describer::Needs::Particles);
        d.sound("star", starSound);
        d.handler("Click", [this] { Click(); });
    }
    void start() override;
    void update() override;

    void Click();

    // Read by tests.
    bool shooting() const { return shoot; }
    ObjectRef trail() const { return shootingTrail; }

private:
    Sound starSound;
    Routine Shine();
    Routine Hidden();
    void destroyWithTrail();
    bool behindTheCloud() const;
    // Where the sky's own colliders stand (the cloud), behind the stars' and the trees' tips.
    static constexpr float kSkyThingsDepth = 10;

    const Template* stardust = nullptr;  // the trail's template
    ObjectRef shootingTrail;
    Sprite* sprite = nullptr;
    Collider* collider = nullptr;
    Vec3 startPos{0, 0, 0};
    float morningFade = 0;  // how far the morning's fade has come, 0 to 1
    bool shoot = false;
    bool shining = false;  // lit up: shown, and tappable where nothing of the sky hides it
};

}  // namespace wl
