#pragma once
#include "platform/behaviour.h"

namespace wl {

// Shows how long a long-press button has been held: tells the ring's animator while the press
// that the button took is still down, so its fill animation runs, and stops it otherwise.
class HoldRing : public Behaviour {
public:
    WL_BEHAVIOUR(HoldRing)
    void describe(Describer& d) override {
        d.field("button", button);
        d.field("ring", ring, Describer::Needs::Animator);
    }
    void update() override;

    ObjectRef button;
    ObjectRef ring;
};

}  // namespace wl
