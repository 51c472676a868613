#pragma once
#include "platform/behaviour.h"

namespace wl {

// A pile of snow on the ground: fades in, turns into a snowball of its own size when tapped,
// and melts away when summer comes.
class SnowpileControl : public Behaviour {
public:
    WL_BEHAVIOUR(SnowpileControl)
    void describe(Describer& d) override {
        d.child("snowpile_body", picture);
        d.resource("snowball", snowball);
        d.sound("snowball", snowballSound);
        d.handler("Click", [this] { Click(); });
    }
    void start() override;

    void Click();

private:
    Sound snowballSound;
    Routine Appear();
    Routine Hidden();

    const Template* snowball = nullptr;
    Sprite* picture = nullptr;  // on the child "snowpile_body"
};

}  // namespace wl
