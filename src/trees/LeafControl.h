#pragma once
#include <string>

#include "platform/behaviour.h"

namespace wl {

class Animator;

// A leaf cluster on the tip of a drag: grows in (or fades in, in winter), follows the season with
// its picture, and answers a tap with a nut in summer or a shower of snow in winter, after which
// it fades away and comes back three seconds later.
class LeafControl : public Behaviour {
public:
    WL_BEHAVIOUR(LeafControl)
    void describe(Describer& d) override {
        d.part(anim);
        d.part(collider);
        d.child("body", picture);
        for (int n = 1; n <= kNutMarkers; ++n) d.child("nut (" + std::to_string(n) + ")", nutMarkers[n - 1]);
        d.resource("nut", nut);
        d.resource("snowfall", snowfall);
        d.resource("sprite/leaf", summerSprite);
        d.resource("sprite/leaf_winter", winterSprite);
        d.sound("leaf", leafSound);
        d.handler("Click", [this] { Click(); });
    }
    void start() override;

    void Click();

    // Where a tap drops a nut: one of the children "nut (1)" to "nut (5)", each as likely.
    static constexpr int kNutMarkers = 5;

private:
    Sound leafSound;
    Routine CHANGE();
    Routine Appear();
    Routine Undo();

    const Template* nut = nullptr;
    const Template* snowfall = nullptr;
    const SpriteAsset* summerSprite = nullptr;
    const SpriteAsset* winterSprite = nullptr;
    Animator* anim = nullptr;
    Sprite* picture = nullptr;     // on the child "body"
    Collider* collider = nullptr;  // takes the taps; other behaviours read its enabled flag
    Object* nutMarkers[kNutMarkers] = {};
};

}  // namespace wl
