#pragma once
#include "platform/behaviour.h"

namespace wl {

// Shows the lighting object's angle in the picture: at the day's low angle the sun and its rays
// are bright; as the angle rises towards night they sink and fade, the moon comes out and a dark
// blue veil dims the woodland.
class LightControl : public Behaviour {
public:
    const char* className() const override { return "LightControl"; }
    void describe(Describer& d) override {
        d.field("lighting", lighting);
        d.field("rays", rays, Describer::Needs::Sprite);
        d.field("veil", veil, Describer::Needs::Sprite);
        d.field("sun", sun, Describer::Needs::Sprite);
        d.field("moon", moon, Describer::Needs::Sprite);
        d.field("rayOpacity", rayOpacity);
        d.field("veilOpacity", veilOpacity);
        d.field("dayAngle", dayAngle);
        d.field("nightAngle", nightAngle);
    }
    void start() override;
    void update() override;

    ObjectRef lighting;
    ObjectRef rays;
    ObjectRef veil;
    ObjectRef sun;
    ObjectRef moon;
    float rayOpacity = 0.8f;
    float veilOpacity = 0.4f;
    float dayAngle = 40;
    float nightAngle = 70;

private:
    Vec3 sunHome{0, 0, 0};
};

}  // namespace wl
