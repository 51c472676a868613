#pragma once
#include "platform/behaviour.h"

namespace wl {

// Shows the lighting object's angle in the picture: at the day's low angle the sun and its rays
// are bright; as the angle rises towards night they sink and fade, the moon comes out and the
// woodland (ground, trees, hills, the grass in front) takes a cool night shade. The sky, the stars
// and the moon keep their own light.
class LightControl : public Behaviour {
public:
    WL_BEHAVIOUR(LightControl)
    void describe(Describer& d) override {
        d.field("lighting", lighting);
        d.field("rays", rays, Describer::Needs::Sprite);
        d.field("land", land);
        d.field("hills", hills);
        d.field("front", front);
        d.optional("nightShade", nightShade);
        d.field("sun", sun, Describer::Needs::Sprite);
        d.field("moon", moon, Describer::Needs::Sprite);
        d.optional("rayOpacity", rayOpacity);
    }
    void start() override;
    void update() override;

    ObjectRef lighting;
    ObjectRef rays;
    ObjectRef land;
    ObjectRef hills;
    ObjectRef front;
    Color nightShade{0.45f, 0.5f, 0.72f, 1};
    ObjectRef sun;
    ObjectRef moon;
    float rayOpacity = 0.8f;

private:
    Vec3 sunHome{0, 0, 0};
};

}  // namespace wl
