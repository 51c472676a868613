#pragma once
#include "platform/behaviour.h"

namespace wl {

// The pond at the woodland's left end and its waterfall. A tap on the open water brings up a fish
// (now and then an octopus) for two seconds; pressing the waterfall puts a finger into the falling
// water for its drops to splash off; the waterfall sounds while its spot is in the play area in
// summer. In winter ice covers the pond: taps crack it, the tenth breaks it, and it freezes again.
class PondControl : public Behaviour {
public:
    WL_BEHAVIOUR(PondControl)
    void describe(Describer& d) override {
        d.part(waterSound);
        d.field("finger", finger, Describer::Needs::Collider);
        d.field("rock", rock);
        d.field("water", water, Describer::Needs::Particles);
        d.field("pondMask", pondMask);
        d.field("ice", ice, Describer::Needs::Sprite);
        d.field("iceAnim", iceAnim, Describer::Needs::Animator);
        d.field("seWaterfall", seWaterfall);
        d.field("seSplash", seSplash);
        d.resource("fish", fish);
        d.child(fish, "fish_body", fishBody, Describer::Needs::Sprite);
        d.resource("crack", crack);
        d.resource("sprite/octopus", octopus);
        d.sound("fish", fishSound);
        d.sound("icecrack", iceCrackSound);
        d.sound("icebreak", iceBreakSound);
        d.handler("ClickPond", [this] { ClickPond(); });
        d.handler("ClickDownFall", [this] { ClickDownFall(); });
        d.handler("ClickUpFall", [this] { ClickUpFall(); });
    }
    void start() override;
    void update() override;

    void ClickPond();
    void ClickDownFall();
    void ClickUpFall();

    ObjectRef finger;
    ObjectRef rock;
    ObjectRef water;
    ObjectRef pondMask;
    ObjectRef ice;
    ObjectRef iceAnim;
    const AudioClip* seWaterfall = nullptr;
    const AudioClip* seSplash = nullptr;

    // Read by tests.
    bool isFrozen() const { return frozen; }
    int tapsOnIce() const { return clickCount; }
    ObjectRef cracksHolder() const { return crackParent; }

    // Where the finger waits while the waterfall is not pressed: far below the scene.
    static constexpr Vec3 kFingerParked{0, -20, 0};
    // The waterfall's spot: its sound plays while this point is in the play area.
    static constexpr Vec2 kBoundary{-19, 0};

private:
    Sound fishSound;
    Sound iceCrackSound;
    Sound iceBreakSound;
    void SET_ICE();
    void BREAK_ICE();
    Routine CHANGE();
    Routine WaterSE();
    Routine RESET_ICE();
    Vec2 pointerWorld();

    const Template* fish = nullptr;
    ClonedChild fishBody;  // its picture, an octopus now and then
    const Template* crack = nullptr;
    const SpriteAsset* octopus = nullptr;
    ObjectRef crackParent;  // this ice's cracks hang under it
    Sprite* iceSprite = nullptr;
    AudioSource* waterSound = nullptr;  // the waterfall's, and the splash of a finger put into it
    bool moveFinger = false;
    bool frozen = false;
    int clickCount = 0;  // taps on this ice so far
};

}  // namespace wl
