#pragma once
#include <vector>

#include "platform/behaviour.h"

namespace wl {

// A snowball: rolled sideways after the finger while the finger is lower, lifted and flown after
// it once the finger is above, thrown when let go while lifted. It swallows the snow piles it
// rolls over and grows by their area, breaks into dust on a hard knock while nobody holds it,
// splashes when it sinks into the pond, and makes a snowman with a ball at least as big that it
// lands on. A snowman stands until a knock or a finger takes it apart. Summer melts it; a ball
// that falls out of the scene is removed.
class SnowballControl : public Behaviour {
public:
    WL_BEHAVIOUR(SnowballControl)
    void describe(Describer& d) override {
        d.part(body);
        d.child("snowman_face", face, Describer::Needs::Sprite);
        d.child("snowman_arm", arms, Describer::Needs::Sprite);
        d.resource("snowdust", snowdust);
        d.resource("splash", splash);
        d.carries(splash, Describer::Needs::Particles);
        d.sound("snowballbreak", snowballBreakSound);
        d.sound("waterdrop", waterDropSound);
        d.handler("ClickDown", [this] { ClickDown(); });
        d.handler("ClickUp", [this] { ClickUp(); });
    }
    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onCollisionBegin(const Contact& c) override;
    void onTriggerEnter(const Contact& c) override;
    void onTriggerStay(const Contact& c) override;

    void ClickDown();
    void ClickUp();

    // Read by tests.
    bool held() const { return click; }
    bool lifted() const { return liftup; }
    bool underWater() const { return underSurface; }

    // How a held ball follows the finger, per second: rolling closes twice the sideways
    // distance, flying ten times the distance; a throw pushes with twice the last lead.
    static constexpr float kRollRate = 2;
    static constexpr float kFlyRate = 10;
    static constexpr float kThrowPerLead = 2;
    // Gravity of a ball that has landed or been let go (none while it flies after the finger).
    static constexpr float kGravityScale = 2;
    // A knock faster than this, in units per second, breaks a ball nobody holds.
    static constexpr float kBreakSpeed = 20;
    // Anything but the ground meeting a snowman faster than this, in units per second, knocks it
    // apart; a gentler touch leaves it standing.
    static constexpr float kKnockSpeed = 2;
    // A ball this low has fallen out of the scene.
    static constexpr float kRemoveBelowY = -10;

private:
    Sound snowballBreakSound;
    Sound waterDropSound;
    Routine Hidden();
    void land();
    bool standsWith(const Object& ball) const;
    void standWith(Object& ball);
    void leaveSnowman();
    void forget(const Object& ball);
    void letGoOfBallsApart();
    void standOrRoll();

    const Template* snowdust = nullptr;
    const Template* splash = nullptr;
    Body* body = nullptr;
    // Shown when the ball makes a snowman: the face on the head, the arms on the body.
    Object* face = nullptr;
    Object* arms = nullptr;
    Vec2 fingerPos{0, 0};
    Vec2 currentPos{0, 0};
    bool click = false;
    bool liftup = false;
    bool underSurface = false;  // of the pond: this dive has splashed
    // The balls of the snowman this one stands in: above it, below it, or both.
    std::vector<ObjectRef> snowman;
};

}  // namespace wl
