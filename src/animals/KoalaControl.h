#pragma once
#include "platform/behaviour.h"

namespace wl {

class Animator;

// A koala clinging to a near-upright tree segment: reacts to a tap, puts on a hat in winter, and,
// when its own animation calls MoveTree, hops to another free near-upright segment in view, clear
// of the other animals. The segment holder it sits on is named "TREE"; a free one "tree".
class KoalaControl : public Behaviour {
public:
    WL_BEHAVIOUR(KoalaControl)
    void describe(Describer& d) override {
        d.part(anim);
        d.child("koala_body/santahat", santahat);
        d.sound("koala", koalaSound);
        d.handler("Click", [this] { Click(); });
        d.handler("MoveTree", [this] { MoveTree(); });
    }
    void start() override;

    void Click();
    void MoveTree();

    // Half a koala's size as drawn (it is about 2.4 units tall, head and legs, at its scale): no
    // other animal's body comes nearer its seat than this and its own half together.
    static constexpr float kRoom = 1.2f;

private:
    Sound koalaSound;
    Routine CHANGE();

    Rect rect{0, 0, 1, 1};  // in viewport units: the whole visible screen
    Animator* anim = nullptr;
    Sprite* santahat = nullptr;
};

}  // namespace wl
