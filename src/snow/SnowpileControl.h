#pragma once
#include "platform/behaviour.h"

namespace wl {

// A pile of snow on the ground, the ice or a ball: fades in, turns into a snowball of its own size
// when tapped, and melts away when summer comes, when what it lies on goes (the ice breaks), or
// once there are more piles than kMaxPiles, the oldest first.
class SnowpileControl : public Behaviour {
public:
    WL_BEHAVIOUR(SnowpileControl)
    void describe(Describer& d) override {
        d.part(collider);
        d.child("snowpile_body", picture);
        d.resource("snowball", snowball);
        d.sound("snowball", snowballSound);
        d.handler("Click", [this] { Click(); });
    }
    void onCreate() override;
    void start() override;

    void Click();
    // What the snow fell on: the pile melts away once that is gone or no longer in the woodland.
    void liesOn(Object& below);

    // A child tapping snow for an hour cannot tell the hundred-and-first pile from the hundredth,
    // but every pile costs the physics and the draw for as long as it stands.
    static constexpr int kMaxPiles = 100;

private:
    static constexpr const char* kTag = "snowpile";  // piles are counted through the tag's index
    static constexpr float kMeltRate = 0.5f;         // opacity per second: two seconds to melt
    void meltOldestPastLimit();
    Sound snowballSound;
    Routine Appear();
    Routine Hidden();
    Routine Melt();
    Routine MeltWhenGone(ObjectRef below);
    void melt();
    bool melting = false;

    const Template* snowball = nullptr;
    Collider* collider = nullptr;  // takes the taps; none while it melts
    Sprite* picture = nullptr;     // on the child "snowpile_body"
};

}  // namespace wl
