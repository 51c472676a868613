#pragma once
// 2D physics behind the platform: Box2D 2.4 does the work, nothing outside physics/ sees it.
// Colliders sit on the body of their nearest ancestor that has one; colliders with no body above
// them sit on static bodies that follow their object's placement. The physics pulls what changed
// from the scene (moved objects, new parts, flags) before every step and every query.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "layers.h"
#include "math.h"

namespace wl {

class Scene;
class Object;
struct Collider;
struct WorldTransform;

constexpr int kLayerCount = layer::kCount;
constexpr int kIgnoreQueryLayer = layer::kIgnoreQueries;  // objects on this layer are left out of default queries
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr uint32_t kDefaultQueryMask = kAllLayers & ~(1u << kIgnoreQueryLayer) & ~(1u << layer::kBackdrop);

class Physics {
public:
    explicit Physics(Scene& scene);
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    Vec2 gravity() const;
    void setGravity(Vec2 g);

    // Any pair of layers can be switched off; all pairs collide by default.
    void setLayersCollide(int a, int b, bool collide);
    bool layersCollide(int a, int b) const;

    // One fixed step: bring the world up to date with the scene, step Box2D, write bodies back to
    // their objects, and buffer trigger-enter, trigger-stay and collision-begin events.
    void step(float dt);

    // Resting bodies fall asleep and cost nothing until something wakes them; on by default.
    void setSleeping(bool allowed);
    bool sleeping() const;
    // Time of impact for fast bodies against static ones in every step, so that they cannot pass
    // through thin colliders. Off by default: with many resting bodies against moving static
    // colliders the continuous pass costs far more than the rest of the step. Bodies marked
    // bullet get it (against bodies too) in the steps where they move fast, whatever this says.
    void setContinuous(bool on);
    bool continuous() const;
    // Hands the buffered events of the last step to the behaviours of both objects, then clears them.
    // Events whose objects were destroyed in the meantime are dropped.
    void deliverEvents();

    // The enabled collider nearest the viewer (lowest world z of its object) that contains p,
    // on an active object whose layer is in mask and whose z lies in [minDepth, maxDepth];
    // accept, when given, further filters candidates.
    Collider* queryPoint(Vec2 p, uint32_t mask = kDefaultQueryMask,
                         float minDepth = -std::numeric_limits<float>::infinity(),
                         float maxDepth = std::numeric_limits<float>::infinity(),
                         const std::function<bool(Object&)>& accept = {});
    // Every enabled collider overlapping the circle, at depth minDepth or more, nearest first.
    std::vector<Collider*> queryCircle(Vec2 center, float radius, uint32_t mask = kDefaultQueryMask,
                                       float minDepth = -std::numeric_limits<float>::infinity());
    Object* ownerOf(const Collider* c) const;
    // Whether the collider's shape, as the last query or step saw it, contains p: what a point
    // query limited to that one collider would find, without looking at any other.
    bool contains(const Collider& c, Vec2 p) const;

    // Where to draw o: for an object on a body (or beneath one), its placement moved back from the
    // last step towards the one before by 1 - alpha, alpha being how far the frame has got into
    // the next step; any other object, or one placed since the step, is drawn where it is.
    // For drawing only: gameplay reads the simulated placement, world().
    WorldTransform drawTransform(const Object& o, float alpha) const;

    // Continuous force for the next step, and an instant change of momentum.
    void addForce(Object& bodyObject, Vec2 force);
    void addImpulse(Object& bodyObject, Vec2 impulse);

    // Called by the scene and objects when parts go away, so no Box2D object outlives its part.
    void forget(Object& o);

    // Whether a body is being simulated now, or rests asleep until something wakes it.
    bool awake(const Object& bodyObject) const;

    size_t bodyCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace wl
