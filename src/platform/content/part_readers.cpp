/*
 * Turns the JSON of one part (a sprite, collider, body, audio source or particle emitter) into the
 * plain struct the platform uses. Each part reader first refuses unknown keys, then starts from
 * the struct's own defaults and overwrites only the fields whose keys are present. Sprite and clip
 * names are resolved against the resources on the way. Faults leave through Place::fail, which
 * throws, so a caller gets a wholly checked value or none.
 */
#include "part_readers.h"

#include <algorithm>
#include <cmath>

#include "../resources.h"

namespace wl::content {

// An explicit null is accepted and means no sprite, while a name that can't be found fails. The
// reason comes from res.error(), so it is read straight after the look-up, before another use of
// the resources could replace it.
const SpriteAsset* spriteAt(Resources& res, const json& j, const Place& p) {
    if (j.is_null()) return nullptr;
    const SpriteAsset* s = res.sprite(text(j, p));
    if (!s) p.fail(res.error());
    return s;
}

// Follows the same rule as spriteAt: null gives no clip, an unknown name stops the load.
const AudioClip* clipAt(Resources& res, const json& j, const Place& p) {
    if (j.is_null()) return nullptr;
    const AudioClip* c = res.clip(text(j, p));
    if (!c) p.fail(res.error());
    return c;
}

Sprite readSprite(Resources& res, const json& j, const Place& p) {
    onlyKeys(j, p, {"name", "color", "shown", "flipX", "mask", "masked", "fillScreen"});
    Sprite s;
    // spriteAt and color take a Place, so the At turns into one on the call; boolean is a template
    // and builds the place only on a fault.
    if (const json* v = member(j, "name")) s.asset = spriteAt(res, *v, At{p, "name"});
    if (const json* v = member(j, "color")) s.color = color(*v, At{p, "color"});
    if (const json* v = member(j, "shown")) s.shown = boolean(*v, At{p, "shown"});
    if (const json* v = member(j, "flipX")) s.flipX = boolean(*v, At{p, "flipX"});
    if (const json* v = member(j, "mask")) s.mask = boolean(*v, At{p, "mask"});
    if (const json* v = member(j, "masked")) s.masked = boolean(*v, At{p, "masked"});
    if (const json* v = member(j, "fillScreen")) s.fillScreen = boolean(*v, At{p, "fillScreen"});
    return s;
}

// Below this a polygon is too thin for the physics to give it a shape (its own limit on a hull).
constexpr float kMinPolygonArea = 1e-5f;

// Reads the fields first and checks them against each other at the end, since which limits apply
// depends on the kind. A circle with a size of [0, 0] passes, because only a box has its size
// tested; points are read for a polygon alone.
ColliderShape readCollider(const json& j, const Place& p) {
    onlyKeys(j, p, {"kind", "size", "offset", "radius", "points", "trigger", "quiet", "enabled", "friction", "restitution",
                    "density"});
    ColliderShape c;
    // On a const json, [] with an absent key is undefined, so contains has to come first here and
    // below.
    std::string kind = j.contains("kind") ? text(j["kind"], At{p, "kind"}) : "box";
    if (kind == "box") c.kind = ColliderKind::Box;
    else if (kind == "polygon") c.kind = ColliderKind::Polygon;
    else if (kind == "circle") c.kind = ColliderKind::Circle;
    else (p / "kind").fail("expected \"box\", \"polygon\" or \"circle\", found \"" + kind + "\"");
    if (const json* v = member(j, "size")) c.size = vec2(*v, At{p, "size"});
    if (const json* v = member(j, "offset")) c.offset = vec2(*v, At{p, "offset"});
    if (const json* v = member(j, "radius")) c.radius = number(*v, At{p, "radius"});
    if (const json* v = member(j, "trigger")) c.trigger = boolean(*v, At{p, "trigger"});
    if (const json* v = member(j, "quiet")) c.quiet = boolean(*v, At{p, "quiet"});
    if (const json* v = member(j, "enabled")) c.enabled = boolean(*v, At{p, "enabled"});
    for (auto [key, field] : {std::pair{"friction", &c.friction}, {"restitution", &c.restitution}, {"density", &c.density}}) {
        if (!j.contains(key)) continue;
        *field = number(j[key], At{p, key});
        // The field is already written by now, but fail throws, so a negative value never leaves
        // this function.
        if (*field < 0) (p / key).fail("expected a number of 0 or more");
    }
    if (c.kind == ColliderKind::Polygon) {
        // Both arms yield a temporary, which the const reference keeps alive to the end of the
        // block. Absent points become null and fail the array test below with the same message.
        const json& pts = j.contains("points") ? j["points"] : json();
        if (!pts.is_array() || pts.size() < 3 || pts.size() > 8) (p / "points").fail("a polygon needs 3 to 8 points");
        for (size_t i = 0; i < pts.size(); ++i) c.points.push_back(vec2(pts[i], (p / "points")[i]));
        // Points on one spot or one line would make no collider at all, silently.
        float widest = 0;
        // Takes each set of three points once, at most 56 for 8 points, and keeps the largest
        // triangle's area, half the cross product of two sides. With (0,0), (1,0), (2,0), (0,1)
        // the first three give 0, but (0,0), (2,0), (0,1) give 1, so some points in line are fine.
        // If huge coordinates make an area NaN, std::max keeps the earlier value.
        for (size_t a = 0; a < c.points.size(); ++a)
            for (size_t b = a + 1; b < c.points.size(); ++b)
                for (size_t d = b + 1; d < c.points.size(); ++d) {
                    Vec2 u = c.points[b] - c.points[a], w = c.points[d] - c.points[a];
                    widest = std::max(widest, std::fabs(u.x * w.y - u.y * w.x) * 0.5f);
                }
        if (!(widest >= kMinPolygonArea)) (p / "points").fail("the points lie on one spot or one line: a polygon needs an area");
    }
    // An omitted size or radius is tested too, at its default.
    if (c.kind == ColliderKind::Box && (c.size.x <= 0 || c.size.y <= 0)) (p / "size").fail("a box needs a positive size");
    if (c.kind == ColliderKind::Circle && c.radius <= 0) (p / "radius").fail("a circle needs a positive radius");
    // Placements are bounded by a float's range; a collider's reach by what the physics can hold.
    auto within = [](Vec2 v) { return std::fabs(v.x) <= kMaxColliderReach && std::fabs(v.y) <= kMaxColliderReach; };
    // The cast to int keeps std::to_string from printing six decimals in the message.
    auto tooFar = [&](const char* key) {
        (p / key).fail("a collider may reach at most " + std::to_string(int(kMaxColliderReach)) + " units from its object");
    };
    // Tested first and for every kind, so a far offset is told under its own key and not blamed on
    // the size, radius or points.
    if (!within(c.offset)) tooFar("offset");
    // Two opposite corners cover all four sides: offset (3, 0) with size (4, 2) gives (5, 1) and
    // (1, -1).
    if (c.kind == ColliderKind::Box && !(within(c.offset + c.size * 0.5f) && within(c.offset - c.size * 0.5f)))
        tooFar("size");
    // Taking the offset's absolute value tests the farther side: x of -3 with radius 2 reaches 5.
    if (c.kind == ColliderKind::Circle && !(std::fabs(c.offset.x) + c.radius <= kMaxColliderReach &&
                                            std::fabs(c.offset.y) + c.radius <= kMaxColliderReach))
        tooFar("radius");
    if (c.kind == ColliderKind::Polygon)
        for (Vec2 pt : c.points)
            if (!within(c.offset + pt)) tooFar("points");
    return c;
}

// Values are checked for type and a float's range only, and no key depends on another, so their
// order is free.
Body readBody(const json& j, const Place& p) {
    onlyKeys(j, p, {"gravityScale", "simulated", "mass", "fixedRotation", "kinematic", "linearDamping", "angularDamping",
                    "velocity", "bullet"});
    Body b;
    if (const json* v = member(j, "gravityScale")) b.gravityScale = number(*v, At{p, "gravityScale"});
    if (const json* v = member(j, "simulated")) b.simulated = boolean(*v, At{p, "simulated"});
    if (const json* v = member(j, "mass")) b.mass = number(*v, At{p, "mass"});
    if (const json* v = member(j, "fixedRotation")) b.fixedRotation = boolean(*v, At{p, "fixedRotation"});
    if (const json* v = member(j, "kinematic")) b.kinematic = boolean(*v, At{p, "kinematic"});
    if (const json* v = member(j, "linearDamping")) b.linearDamping = number(*v, At{p, "linearDamping"});
    if (const json* v = member(j, "angularDamping")) b.angularDamping = number(*v, At{p, "angularDamping"});
    if (const json* v = member(j, "velocity")) b.velocity = vec2(*v, At{p, "velocity"});
    if (const json* v = member(j, "bullet")) b.bullet = boolean(*v, At{p, "bullet"});
    return b;
}

AudioSource readAudio(Resources& res, const json& j, const Place& p) {
    onlyKeys(j, p, {"clip", "volume", "loop", "playOnStart"});
    AudioSource a;
    if (const json* v = member(j, "clip")) a.clip = clipAt(res, *v, At{p, "clip"});
    if (const json* v = member(j, "volume")) a.volume = number(*v, At{p, "volume"});
    if (const json* v = member(j, "loop")) a.loop = boolean(*v, At{p, "loop"});
    if (const json* v = member(j, "playOnStart")) a.playOnStart = boolean(*v, At{p, "playOnStart"});
    return a;
}

ParticleEmitter readParticles(Resources& res, const json& j, const Place& p) {
    onlyKeys(j, p, {"sprite", "emitting", "rate", "burst", "maxParticles", "lifetime", "lifetimeJitter", "speed",
                    "speedJitter", "angle", "spread", "startSize", "sizeJitter", "endSizeFactor", "startColor",
                    "fadeOut", "gravity", "shapeSize", "shapeScale", "simulationSpeed", "collide", "collisionLayers",
                    "bounce", "dieOnHit", "points"});
    ParticleEmitter emitter;
    ParticleEmitter* e = &emitter;
    if (const json* v = member(j, "sprite")) e->sprite = spriteAt(res, *v, At{p, "sprite"});
    // These two take the key once for both the look-up and the fault's place, and leave the field
    // alone when the key is absent.
    auto f = [&](const char* k, float& v) { if (j.contains(k)) v = number(j[k], At{p, k}); };
    auto b = [&](const char* k, bool& v) { if (j.contains(k)) v = boolean(j[k], At{p, k}); };
    b("emitting", e->emitting);
    f("rate", e->rate);
    // A whole number written as 3.0 is refused, since the parser keeps it as a float.
    if (const json* v = member(j, "burst")) e->burst = wholeNumber(*v, At{p, "burst"});
    if (const json* v = member(j, "maxParticles")) e->maxParticles = wholeNumber(*v, At{p, "maxParticles"});
    f("lifetime", e->lifetime); f("lifetimeJitter", e->lifetimeJitter);
    f("speed", e->speed); f("speedJitter", e->speedJitter);
    f("angle", e->angle); f("spread", e->spread);
    f("startSize", e->startSize); f("sizeJitter", e->sizeJitter); f("endSizeFactor", e->endSizeFactor);
    if (const json* v = member(j, "startColor")) e->startColor = color(*v, At{p, "startColor"});
    b("fadeOut", e->fadeOut);
    if (const json* v = member(j, "gravity")) e->gravity = vec2(*v, At{p, "gravity"});
    if (const json* v = member(j, "shapeSize")) e->shapeSize = vec2(*v, At{p, "shapeSize"});
    // With two numbers z becomes 1, so [2, 3] reads as (2, 3, 1).
    if (const json* v = member(j, "shapeScale")) e->shapeScale = vec3(*v, p / "shapeScale", 1);
    f("simulationSpeed", e->simulationSpeed);
    b("collide", e->collide);
    if (j.contains("collisionLayers")) {
        const json& ls = j["collisionLayers"];
        if (!ls.is_array()) (p / "collisionLayers").fail("expected a list of layers");
        // Cleared so that the list replaces the default mask instead of adding to it; an empty
        // list leaves no layers.
        e->collisionMask = 0;
        // layerAt keeps the shift within 0 to 31. Layers 0 and 3 give 1 | 8 = 9, and a repeated
        // layer changes nothing.
        for (size_t i = 0; i < ls.size(); ++i) e->collisionMask |= 1u << layerAt(ls[i], (p / "collisionLayers")[i]);
    }
    f("bounce", e->bounce);
    b("dieOnHit", e->dieOnHit);
    // A true or false here, unlike the collider's list under the same key.
    b("points", e->points);
    return emitter;
}

}  // namespace wl::content
