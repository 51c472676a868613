#pragma once
#include <functional>
#include <vector>

#include "platform/behaviour.h"

namespace wl {

// The monster in the cave. It looks out (its eyes slide out) or stays in; its eyes shine from
// night until morning. Whatever comes into its trigger is eaten: the tongue shoots out, catches a
// nut or a snowball and pulls it in. A nut is spat out again a second later, eaten; a snowball is
// swallowed and, in winter, spat out as a stream of small snowballs, as many as its area holds
// whole. It faces left: eyes and tongue move towards negative local x.
class MonsterControl : public Behaviour {
public:
    WL_BEHAVIOUR(MonsterControl)
    void describe(Describer& d) override {
        d.field("eyes", eyes);
        d.field("tongue", tongue);
        d.field("interFace", interFace);
        // The balls it eats and spits out are clones of this template, and the nuts it eats of the
        // template "nut": it stops their bodies, and a nut it spits out shows its eaten side.
        d.field("snowball", snowball);
        d.carries(snowball, Describer::Needs::Body);
        d.resource("nut", nutTemplate);
        d.carries(nutTemplate, Describer::Needs::Body);
        d.child(nutTemplate, "nut_before", wholeNut);
        d.field("shine", shine, Describer::Needs::Sprite);
        d.sound("cave", caveSound);
        d.sound("suck", suckSound);
        d.sound("spit", spitSound);
        d.handler("Click", [this] { Click(); });
    }
    void start() override;
    // Food that comes into the trigger: from the step it enters, for as long as it stays.
    void onTriggerEnter(const Contact& c) override;
    void onTriggerStay(const Contact& c) override { chooseFood(c); }

    void Click();
    // In or out: a monster that looks out goes in; one that is in comes out unless it is eating.
    void IN_OUT();

    ObjectRef eyes;
    ObjectRef tongue;     // its origin is its tip, where it catches
    ObjectRef interFace;  // active while the monster looks out
    const Template* snowball = nullptr;
    ObjectRef shine;      // of the eyes

    // A food the tongue has missed this many times running is left alone until it comes into the
    // trigger again: it lies where the tongue cannot reach.
    static constexpr int kMissesBeforeGivingUp = 3;

    // Read by tests.
    bool looking() const { return look; }
    bool tongueBusy() const { return tongueHeld; }
    int mealsUnderway() const { return meals; }

private:
    Sound caveSound;
    Sound suckSound;
    Sound spitSound;
    Routine LOOK();
    Routine FLASH();
    Routine EatNuts(ObjectRef nut);
    Routine EatSnowball(ObjectRef ball);
    void beginMeal();
    Routine reach(const ObjectRef& food, std::function<bool(Object* touched)> grab, std::function<void(float dx)> carry);
    void chooseFood(const Contact& c);
    bool givenUp(const Object& food) const;
    void missed(const ObjectRef& food);
    Object* catchTest(const Object& food, Vec2 tip);
    Vec2 tipAt(float x) const;  // the tip's world point with the tongue at that local x
    void moveTongue(float dx);

    const Template* nutTemplate = nullptr;
    ClonedChild wholeNut;     // the nut's picture in front of the eaten one, hidden once it is eaten
    // Food the tongue came home without, and how many times running.
    struct Miss {
        ObjectRef food;
        int times = 0;
    };
    std::vector<Miss> misses;
    bool look = false;
    bool tongueHeld = false;  // an eating routine holds the tongue
    int meals = 0;            // eating routines running now
    float lookSpeed = 3;
    float tongueSpeed = 15;
    float shineEyeSpeed = 0.5f;
};

}  // namespace wl
