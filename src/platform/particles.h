#pragma once
// Particle emitters: small sprites born at the emitter, moving under their own speed and gravity,
// optionally bouncing off scene colliders and reporting what they hit.
#include <cstdint>
#include <vector>

#include "math.h"
#include "object.h"

namespace wl {

struct SpriteAsset;

struct Particle {
    Vec2 position;   // in the simulation space's local units
    Vec2 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 0.2f;
    Color color;
};

// One particle meeting a collider in the last advance: where it entered and how fast it went.
struct ParticleHit {
    ObjectId other;      // the hit collider's object
    Vec2 intersection;   // world point on the way in
    Vec2 velocity;       // world units per second, before the bounce
};

class ParticleEmitter {
public:
    // Settings (content).
    const SpriteAsset* sprite = nullptr;
    bool emitting = true;
    float rate = 10;                  // particles per second while emitting
    int burst = 0;                    // particles emitted at once when emitting starts
    int maxParticles = 200;
    float lifetime = 1, lifetimeJitter = 0;
    float speed = 1, speedJitter = 0;
    float angle = 90, spread = 0;     // direction in the emitter's frame, degrees, +/- spread
    float startSize = 0.2f, sizeJitter = 0, endSizeFactor = 1;
    Color startColor{1, 1, 1, 1};
    bool fadeOut = true;              // opacity falls to 0 over the lifetime
    Vec2 gravity{0, 0};               // world units per second squared
    Vec2 shapeSize{0, 0};             // box the particles are born in, centred on the emitter
    // Scales the box along the emitter's own three axes. The picture is the x-y plane, so an
    // emitter turned about x shows part of its z axis where its y axis was: turned by -90 degrees
    // (z pointing up), the box's height in the picture follows z and its depth follows y.
    Vec3 shapeScale{1, 1, 1};
    float simulationSpeed = 1;
    ObjectRef simulationSpace;        // none: world space
    bool collide = false;
    uint32_t collisionMask = 0xFFFFFFFFu;
    float bounce = 0.3f;
    bool dieOnHit = false;
    // Each particle is drawn as a one-pixel dot in its colour, whatever its size, and needs no
    // sprite: rain seen from afar.
    bool points = false;

    // State.
    const std::vector<Particle>& particles() const { return particles_; }
    // For a behaviour that moves its particles by its own rules (or adds them): the emitter
    // keeps them, draws them and lets them die at their lifetime.
    std::vector<Particle>& live() { return particles_; }
    int count() const { return int(particles_.size()); }
    void play() { if (!emitting) { emitting = true; pendingBurst_ = true; } }
    void stop() { emitting = false; }
    void clear() { particles_.clear(); }
    Vec2 worldPosition(const Particle& p) const;  // where to draw it

    // Fills out (cleared first) with the last advance's hits against other, in the order they
    // happened; returns how many. Callers keep one list and hand it in again, so a query made
    // at every hit allocates nothing once the list has grown.
    int collisionEvents(const Object& other, std::vector<ParticleHit>& out) const;

    void advance(Object& self, float dt);
    // The box's scale as drawn, for an emitter turned by rotationX degrees about its x axis.
    Vec2 planeShapeScale(float rotationX) const;

private:
    Vec2 toSpace(Vec2 world) const;
    Vec2 toSpaceDir(Vec2 world) const;
    std::vector<Particle> particles_;
    std::vector<ParticleHit> hits_;  // the last advance's, in order
    float carry_ = 0;
    bool pendingBurst_ = true;
};

}  // namespace wl
