#pragma once
#include "platform/behaviour.h"

namespace wl {

// A nut dropped by a leaf cluster: falls and rolls under physics, hops when tapped, splashes the
// first time it sinks into the pond, and goes when winter comes or when it falls out of the scene.
// Eaters find it by its tag "nut" and take it apart themselves.
class NutControl : public Behaviour {
public:
    WL_BEHAVIOUR(NutControl)
    void describe(Describer& d) override {
        d.carries(Describer::Needs::Body);
        d.resource("splash", splash);
        d.carries(splash, Describer::Needs::Particles);
        d.sound("nuts", nutsSound);
        d.sound("waterdrop", waterDropSound);
        d.handler("Click", [this] { Click(); });
    }
    void start() override;
    void update() override;
    void onTriggerStay(const Contact& c) override;

    void Click();

    // Read by tests.
    bool splashed() const { return hasSplashed; }

private:
    Sound nutsSound;
    Sound waterDropSound;
    Routine Hidden();

    const Template* splash = nullptr;
    float force = 300;         // upward, over one physics step
    bool hasSplashed = false;  // into the pond; never cleared
};

}  // namespace wl
