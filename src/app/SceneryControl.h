#pragma once
#include "platform/behaviour.h"

namespace wl {

// A piece of the scenery (the sun, the moon, a bush, a rock, the far hills) that answers a tap
// with a small wiggle and a soft sound of its own, so that every touch on the woodland answers.
// The wiggle swings the object about its pivot, squashes it down towards it and hops it up, each
// as far as the content says, fading out over its length; a tap during a wiggle starts it again.
// A piece that cannot be seen (the sun at night) does not answer. A piece drawn in several tiles
// (the hills) carries this on the object above them, the tiles' bindings calling it there. Only
// what the content asks to move is touched, so a piece that another behaviour places (the sun,
// which sinks at night) keeps being placed by it.
class SceneryControl : public Behaviour {
public:
    WL_BEHAVIOUR(SceneryControl)
    void describe(Describer& d) override {
        d.field("clip", clip);
        // What shows it: "." for its own sprite, or one of its tiles.
        d.field("picture", picture, Describer::Needs::Sprite);
        d.optional("turn", turn);
        d.optional("squash", squash);
        d.optional("hop", hop);
        d.handler("Click", [this] { Click(); });
    }
    void start() override;

    void Click();

    // Read by tests.
    bool wiggling() const { return routineRunning("Wiggle"); }

    static constexpr float kWiggleSeconds = 0.6f;
    static constexpr float kWigglesPerSecond = 5;  // swings back and forth
    static constexpr float kHiddenBelow = 0.05f;   // an opacity under which the piece is not seen

    const AudioClip* clip = nullptr;  // its own sound ("audio/sun")
    ObjectRef picture;                // the sprite that shows it
    float turn = 0;                   // degrees the swing reaches at first
    float squash = 0;                 // the share of its height the squash reaches at first
    float hop = 0;                    // units it hops up at first

private:
    Routine Wiggle();
    void pose(float swing);  // swing from -1 to 1: how far through the wiggle's reach

    Vec3 restPosition{0, 0, 0};
    Vec3 restEuler{0, 0, 0};
    Vec3 restScale{1, 1, 1};
};

}  // namespace wl
