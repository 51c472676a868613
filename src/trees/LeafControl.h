#pragma once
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
        d.carries(Describer::Needs::Animator);
        d.carries(Describer::Needs::Collider);
        d.resource("nut", nut);
        d.resource("snowfall", snowfall);
        d.resource("sprite/leaf", summerSprite);
        d.resource("sprite/leaf_winter", winterSprite);
        d.sound("leaf", leafSound);
        d.handler("Click", [this] { Click(); });
    }
    void start() override;

    void Click();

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
    Sprite* sr = nullptr;      // the picture, on the child "body"
    Collider* col = nullptr;   // takes the taps; other behaviours read its enabled flag
};

}  // namespace wl
