#pragma once
#include "platform/behaviour.h"

namespace wl {

// Shows the lighting object's angle in the picture: at the day's low angle the sun and its rays
// are bright; as the angle rises towards night they sink and fade, the moon comes out and the
// woodland takes a cool night shade: the camera's light, so everything in it, made at the start or
// during play, darkens alike. The sky with its stars and moon and the interface keep their own light
// (marked so in the content).
class LightControl : public Behaviour {
public:
    WL_BEHAVIOUR(LightControl)
    void describe(Describer& d) override {
        d.field("lighting", lighting);
        d.field("rays", rays, Describer::Needs::Sprite);
        d.optional("nightShade", nightShade);
        d.field("sun", sun, Describer::Needs::Sprite);
        d.field("moon", moon, Describer::Needs::Sprite);
        d.optional("rayOpacity", rayOpacity);
    }
    void start() override;
    void update() override;

    ObjectRef lighting;
    ObjectRef rays;
    Color nightShade{0.45f, 0.5f, 0.72f, 1};
    ObjectRef sun;
    ObjectRef moon;
    float rayOpacity = 0.8f;

private:
    Vec3 sunHome{0, 0, 0};
};

}  // namespace wl
