#pragma once
#include "platform/behaviour.h"

namespace wl {

class Animator;

// A squirrel that comes for the nuts: walks left or right along the ground to the nearest nut no
// other squirrel goes for, eats it for a while and goes for the next; with none left it walks off
// to the right and is gone at the scene's end. It never walks into the squirrel ahead of it. A tap
// makes it roll fast for a moment. Winter sends it away.
// The animator number "action": 0 walking, 1 eating, 2 rolling.
class SquirrelControl : public Behaviour {
public:
    WL_BEHAVIOUR(SquirrelControl)
    void describe(Describer& d) override {
        d.part(anim);
        // The nuts it eats are clones of this template: it stops one's fall and leaves it eaten.
        d.resource("nut", nutTemplate);
        d.carries(nutTemplate, Describer::Needs::Body);
        d.child(nutTemplate, "nut_before", wholeNut);
        d.sound("roll", rollSound);
        d.handler("Click", [this] { Click(); });
    }
    void start() override;
    void update() override;
    void onTriggerEnter(const Contact& c) override;

    void Click();

    static constexpr float kLeaveX = 30;   // beyond the cave: the squirrel is gone
    static constexpr float kLeftmostX = -10;
    static constexpr float kEatSeconds = 5;
    static constexpr float kRollSeconds = 0.5f;
    static constexpr float kRollSpeed = 7;
    // Half a squirrel's width as drawn, its tail behind it included: two on the ground keep twice
    // this between them.
    static constexpr float kRoom = 0.8f;

    // Read by tests.
    Object* target() const { return nearObj.get(); }
    float walkingSpeed() const { return walkSpeed; }
    bool walkingRight() const { return goRight; }
    bool eating() const { return eat; }

private:
    Sound rollSound;
    void SEARCH();
    bool hasTarget() const;
    float freeWayAhead() const;
    Routine Hidden();
    Routine ROLL();
    Routine EAT(ObjectRef nut, Body* nutBody);

    ObjectRef nearObj;
    float nearDis = 0;
    float speed = 0;
    float walkSpeed = 0;
    bool move = true;
    bool goRight = false;
    bool eat = false;
    bool rolling = false;
    Animator* anim = nullptr;
    const Template* nutTemplate = nullptr;
    ClonedChild wholeNut;  // the nut's picture in front of the eaten one, hidden once it is eaten
};

}  // namespace wl
