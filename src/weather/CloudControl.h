#pragma once
#include "platform/behaviour.h"
#include "platform/scene.h"

namespace wl {

class ParticleEmitter;

// The cloud that drifts across the sky. A tap makes a puff in the cloud's colour and switches the
// rain on or off; while it rains the rain sound swells and a flower comes up every 3 seconds.
// A fully transparent cloud (the hour clock tints it) cannot be tapped and stops any rain.
class CloudControl : public Behaviour {
public:
    WL_BEHAVIOUR(CloudControl)
    struct Shared {
        // One flag for the whole woodland: every cloud's flowers and rain sound follow it.
        bool raining = false;
        void describe(ClassDescriber& d) const { d.shared("raining", raining); }
    };
    static Shared& shared(const Scene& scene) { return scene.classState<Shared>(); }
    void describe(Describer& d) override {
        d.part(sprite);
        d.part(collider);
        d.part(rainSound);
        d.field("rain", rain, Describer::Needs::Particles);
        d.resource("cloudParticle", particle);
        d.carries(particle, Describer::Needs::Particles);
        d.resource("flower", flower);
        d.sound("cloud", cloudSound);
        d.handler("Click", [this] { Click(); });
    }
    void start() override;
    void update() override;

    void Click();

    ObjectRef rain;  // the cloud's rain emitter

    // How far the cloud drifts from where it starts before it turns back, and how fast.
    static constexpr float kDriftLength = 20;
    static constexpr float kDriftSpeed = 0.2f;
    // Where flowers come up: the meadow, on the ground, in front of its tiles.
    static constexpr float kMeadowLeft = -10, kMeadowRight = 18;
    static constexpr float kFlowerY = -7.2f, kFlowerZ = -4;
    static constexpr float kFlowerEvery = 3;  // seconds of rain

private:
    bool& raining() const;  // the woodland's one flag, in this scene
    Sound cloudSound;
    Routine APPEAR();
    Routine NEW_FLOWER();
    Routine RainSE();
    ParticleEmitter& rainEmitter() const;
    Routine swellRainSound(float volume, bool whileRaining);

    const Template* particle = nullptr;  // the puff shown at a tap
    const Template* flower = nullptr;
    Sprite* sprite = nullptr;
    Collider* collider = nullptr;
    AudioSource* rainSound = nullptr;  // plays the rain loop all the time, from volume 0
    float startPos = 0;
};

}  // namespace wl
