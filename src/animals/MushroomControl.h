#pragma once
#include "platform/behaviour.h"

namespace wl {

class Animator;

// The mushroom in the meadow: bounces and squeaks when tapped or bumped, and wears snow in winter.
class MushroomControl : public Behaviour {
public:
    WL_BEHAVIOUR(MushroomControl)
    void describe(Describer& d) override {
        d.part(anim);
        d.child("mushroom_body", picture);
        d.resource("sprite/mushroom", summerSprite);
        d.resource("sprite/mushroom_winter", winterSprite);
        d.sound("mushroom", mushroomSound);
        d.handler("Click", [this] { Click(); });
    }
    void start() override;
    // Only the beginning of a collision counts: something resting on the mushroom is quiet.
    void onCollisionBegin(const Contact&) override { Click(); }

    void Click();

private:
    Sound mushroomSound;
    Routine CHANGE();

    const SpriteAsset* summerSprite = nullptr;
    const SpriteAsset* winterSprite = nullptr;
    Animator* anim = nullptr;
    Sprite* picture = nullptr;  // on the child "mushroom_body"
};

}  // namespace wl
