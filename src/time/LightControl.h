#pragma once
#include "platform/behaviour.h"

namespace wl {

// Shows the lighting object's angle in the picture: at the day's low angle the sun's rays are
// bright; as the angle rises towards night they fade and a dark blue veil dims the woodland.
class LightControl : public Behaviour {
public:
    const char* className() const override { return "LightControl"; }
    void describe(Describer& d) override {
        d.field("lighting", lighting);
        d.field("rays", rays, Describer::Needs::Sprite);
        d.field("veil", veil, Describer::Needs::Sprite);
        d.field("rayOpacity", rayOpacity);
        d.field("veilOpacity", veilOpacity);
        d.field("dayAngle", dayAngle);
        d.field("nightAngle", nightAngle);
    }
    void update() override;

    ObjectRef lighting;
    ObjectRef rays;
    ObjectRef veil;
    float rayOpacity = 0.8f;
    float veilOpacity = 0.4f;
    float dayAngle = 40;
    float nightAngle = 70;
};

}  // namespace wl
