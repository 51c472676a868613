#pragma once
// The parts an object may carry besides its behaviours. Plain data; the services that act on
// them (renderer, physics, audio) read and write these fields.
#include <string>
#include <vector>

#include "math.h"

namespace wl {

struct SpriteAsset;
struct AudioClip;

struct Sprite {
    const SpriteAsset* asset = nullptr;
    Color color{1, 1, 1, 1};
    bool shown = true;
    bool flipX = false;
    // A mask is not drawn: while it is shown on an active object, the bounds of its picture are
    // the only place where masked sprites show (a fish only inside the pond's water).
    bool mask = false;
    bool masked = false;  // shown only inside the active masks; hidden while none is active
    // Drawn stretched over the whole screen wherever its object stands (its z still orders it):
    // an overlay such as the black of a season change.
    bool fillScreen = false;
};

enum class ColliderKind { Box, Polygon, Circle };

class Object;

// Switching the flags tells the physics at once; after editing the shape fields in place call
// Object::colliderEdited().
struct Collider {
    ColliderKind kind = ColliderKind::Box;
    Vec2 offset{0, 0};          // local units, scaled with the object
    Vec2 size{1, 1};            // box
    float radius = 0.5f;        // circle, scaled by the larger of |scale x|, |scale y|
    std::vector<Vec2> points;   // polygon, convex, counter-clockwise
    // What it is made of. A density of 0 leaves the body's mass to Body::mass, shared over its
    // colliders; once any collider of a body has a density, the densities make its mass.
    float friction = 0.4f;
    float restitution = 0;
    float density = 0;
    // While a trigger, there for presses and queries only: nothing hears what passes through it
    // (a branch, a leaf cluster), so it makes no contacts and costs nothing to what rests in it.
    // Set before the collider's first step, as the content does.
    bool quiet = false;
    void* physics = nullptr;    // owned by the physics service

    bool trigger() const { return trigger_; }
    bool enabled() const { return enabled_; }
    void setTrigger(bool t);
    void setEnabled(bool e);

private:
    friend class Object;
    bool trigger_ = false;
    bool enabled_ = true;
    Object* owner_ = nullptr;
};

struct Body {
    Vec2 velocity{0, 0};
    float angularVelocity = 0;  // degrees per second
    float gravityScale = 1;
    float mass = 1;
    float linearDamping = 0;
    float angularDamping = 0;   // slows turning; on a round body that rolls, slows the rolling
    bool simulated = true;
    bool fixedRotation = false;
    bool kinematic = false;
    // Swept against everything it may hit while it moves fast, so that a thrown ball cannot pass
    // through a thin collider or another body between two steps.
    bool bullet = false;
    void* physics = nullptr;    // owned by the physics service
};

struct AudioSource {
    const AudioClip* clip = nullptr;  // the source's own clip
    float volume = 1;
    bool loop = false;
    bool playOnStart = false;         // the own clip starts on the object's first active frame
    int channel = -1;                 // the backend's channel while the own clip plays
    bool playing = false;
    double startedAt = 0;             // scene time when the own clip was started
};

}  // namespace wl
