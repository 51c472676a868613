#pragma once
#include "platform/behaviour.h"

namespace wl {

class Animator;

// A sloth hanging from a near-horizontal segment, creeping slowly from end to end of it and
// turning at each end. A tap stops it where it is, the next sets it going again; it wears a hat
// in winter. Its heading is the sign of its scale x: 1 on the first leg of its way, -1 on the way back.
class SlothControl : public Behaviour {
public:
    WL_BEHAVIOUR(SlothControl)
    void describe(Describer& d) override {
        d.part(anim);
        d.child("sloth_body/santahat", santahat);
        d.optional("gotoend", gotoend);
        d.sound("sloth", slothSound);
        d.handler("Click", [this] { Click(); });
    }
    void start() override;

    void Click();

    // Set by the animal arrival before the sloth starts: true makes the first leg go to the far end.
    bool gotoend = false;

    // Half a sloth's size as drawn (about 2.4 units from its head to its hind legs, at its scale):
    // no other animal's body comes nearer the segment it creeps along than this and its own half.
    static constexpr float kRoom = 1.2f;

    // Read by tests.
    float wayEnd() const { return endPos; }
    bool moving() const { return move; }

private:
    Sound slothSound;
    // Which end of its segment a leg of the way goes to.
    enum class Way { ToTip, ToBase };
    Routine GO();
    Routine BACK();
    Routine roundTrips(Way first, Way back);
    Routine creep(Way way, bool firstLeg);
    Routine CHANGE();
    const char* routineName() const { return gotoend ? "GO" : "BACK"; }
    float localY() const { return object().localPosition().y; }
    void addLocalY(float dy);

    float endPos = 0;
    float speed = 0.1f;
    bool move = true;
    Animator* anim = nullptr;
    Sprite* santahat = nullptr;
};

}  // namespace wl
