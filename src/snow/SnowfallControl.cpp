#include "SnowfallControl.h"

#include "platform/scene.h"

namespace wl {

void SnowfallControl::start() {
    // The list is made once here and refilled at every landing query.
    hits.clear();
    flakes->collisionMask = kSnowLandsOn;
    dust->collisionMask = kSnowLandsOn;
    // A snowfall lasts its five seconds whether or not it made a pile.
    scene().destroy(object(), kLifetime);
}

void SnowfallControl::onParticleHit(Object& hit, const std::vector<Vec2>& /*points*/) {
    if (landed) return;
    const std::string& name = hit.name();
    bool onGround = name == "ground" || name == "ice";
    if (!onGround && name != "snowball") return;
    if (flakes->collisionEvents(hit, hits) == 0) return;
    Vec2 p = hits[0].intersection;
    // On the ground or the ice a pile lies on its top wherever the flake touched; on a snowball it
    // lies where the flake met the ball.
    Vec3 at{p.x, onGround ? kPileHeight : p.y, object().position().z};
    Object& pile = scene().instantiate(*snowpile, at, {0, 0, 0});
    pile.setLocalScale(object().localScale());
    pile.behaviour<SnowpileControl>()->liesOn(hit);
    // Invisible at first: the pile fades itself in.
    pileBody.in(pile)->sprite()->color = {1, 1, 1, 0};
    landed = true;
}

}  // namespace wl
