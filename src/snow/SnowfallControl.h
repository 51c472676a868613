#pragma once
#include <vector>

#include "platform/behaviour.h"
#include "platform/layers.h"
#include "platform/particles.h"
#include "snow/SnowpileControl.h"

namespace wl {

// Snow shaken down from a leaf cluster: where it first lands on the ground, the ice or a
// snowball it leaves one snow pile lying on it, which fades in; the snowfall itself lasts 5 seconds.
class SnowfallControl : public Behaviour {
public:
    WL_BEHAVIOUR(SnowfallControl)
    void describe(Describer& d) override {
        d.part(flakes);
        d.child("snowdust", dust);
        d.resource("snowpile", snowpile);
        d.carries<SnowpileControl>(snowpile);
        d.child(snowpile, "snowpile_body", pileBody, Describer::Needs::Sprite);
    }
    void start() override;
    void onParticleHit(Object& hit, const std::vector<Vec2>& points) override;

    // Snow lands on every layer but the branches' (and the mushroom's and the pond rock's).
    static constexpr uint32_t kSnowLandsOn = ~(1u << layer::kBranches);
    static_assert(int32_t(kSnowLandsOn) == -2049);
    static constexpr double kLifetime = 5;
    // Where piles lie on the ground and on the frozen pond: the top of both, where balls rest.
    static constexpr float kPileHeight = -7;

    // Read by tests.
    bool hasLanded() const { return landed; }

private:
    const Template* snowpile = nullptr;
    ClonedChild pileBody;  // the pile's picture, which fades in
    ParticleEmitter* flakes = nullptr;
    ParticleEmitter* dust = nullptr;  // the fine snow around the flakes, on the child "snowdust"
    std::vector<ParticleHit> hits;
    bool landed = false;
};

}  // namespace wl
