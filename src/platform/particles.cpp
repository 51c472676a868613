#include "particles.h"

#include <algorithm>
#include <cmath>
#include <algorithm>
#include <limits>

#include "behaviour.h"
#include "physics.h"
#include "scene.h"

namespace wl {

namespace {
constexpr float kInfinity = std::numeric_limits<float>::infinity();
}

Vec2 ParticleEmitter::worldPosition(const Particle& p) const {
    if (auto* s = simulationSpace.get()) return s->transformPoint(p.position);
    return p.position;
}

Vec2 ParticleEmitter::toSpace(Vec2 world) const {
    if (auto* s = simulationSpace.get()) return s->world().inverseApply(world);
    return world;
}

Vec2 ParticleEmitter::toSpaceDir(Vec2 world) const {
    if (auto* s = simulationSpace.get()) return s->world().inverseApply(world) - s->world().inverseApply({0, 0});
    return world;
}

Vec2 ParticleEmitter::planeShapeScale(float rotationX) const {
    float a = rotationX * kDegToRad;
    return {shapeScale.x, std::abs(std::cos(a)) * shapeScale.y + std::abs(std::sin(a)) * shapeScale.z};
}

namespace {

// The outward direction of the collider's surface nearest a point inside it: from a circle's
// centre, or across the nearer side of a box; up for other shapes.
Vec2 surfaceNormal(const Collider& c, const Object& owner, Vec2 worldPoint) {
    const WorldTransform& w = owner.world();
    Vec2 local = w.inverseApply(worldPoint) - c.offset;
    Vec2 n{0, 1};
    if (c.kind == ColliderKind::Circle) {
        if (local.length() > 1e-6f) n = local;
    } else if (c.kind == ColliderKind::Box) {
        float fx = c.size.x > 0 ? std::fabs(local.x) / c.size.x : 0;
        float fy = c.size.y > 0 ? std::fabs(local.y) / c.size.y : 0;
        n = fx > fy ? Vec2{local.x < 0 ? -1.0f : 1.0f, 0} : Vec2{0, local.y < 0 ? -1.0f : 1.0f};
    } else {
        return n;
    }
    // Into the world: the inverse transpose keeps a normal upright on a scaled surface.
    float det = w.a * w.d - w.b * w.c;
    if (std::fabs(det) < 1e-12f) return {0, 1};
    Vec2 out{(w.d * n.x - w.b * n.y) / det, (-w.c * n.x + w.a * n.y) / det};
    float len = out.length();
    return len > 0 ? out * (1.0f / len) : Vec2{0, 1};
}

}  // namespace

void ParticleEmitter::advance(Object& self, float dt) {
    Scene& scene = self.scene();
    Random& rnd = scene.random();
    float step = dt * simulationSpeed;

    // Birth.
    // Counted in doubles and kept to what the emitter can hold: a burst plus a huge rate (or a huge
    // step) would otherwise overflow an int.
    int births = 0;
    if (emitting) {
        double want = pendingBurst_ ? double(burst) : 0.0;
        carry_ += rate * step;
        if (!std::isfinite(carry_)) carry_ = 0;
        float whole = std::trunc(carry_);
        want += double(whole);
        carry_ -= whole;
        births = int(std::clamp(want, 0.0, double(std::max(0, maxParticles))));
    }
    pendingBurst_ = false;
    const WorldTransform& w = self.world();
    const Vec2 scale = planeShapeScale(w.rotX);
    for (int i = 0; i < births && int(particles_.size()) < maxParticles; ++i) {
        Particle p;
        Vec2 local{rnd.range(-0.5f, 0.5f) * shapeSize.x * scale.x, rnd.range(-0.5f, 0.5f) * shapeSize.y * scale.y};
        float a = (angle + rnd.range(-spread, spread)) * kDegToRad;
        float v = speed + rnd.range(-speedJitter, speedJitter);
        Vec2 dirWorld = w.applyLinear({std::cos(a), std::sin(a)});
        float len = dirWorld.length();
        if (len > 0) dirWorld = dirWorld * (1.0f / len);
        p.position = toSpace(w.apply(local));
        p.velocity = toSpaceDir(dirWorld * v);
        p.lifetime = std::max(0.01f, lifetime + rnd.range(-lifetimeJitter, lifetimeJitter));
        p.size = std::max(0.0f, startSize + rnd.range(-sizeJitter, sizeJitter));
        p.color = startColor;
        particles_.push_back(p);
    }

    // Motion, collisions, death.
    Vec2 g = toSpaceDir(gravity);
    hits_.clear();
    Physics& physics = scene.physics();
    // Snow falls through triggers (a leaf cluster, the pond's water) onto what is solid behind.
    auto solid = [](Object& o) { return o.collider() && !o.collider()->trigger(); };
    for (auto& p : particles_) {
        p.age += step;
        p.velocity = p.velocity + g * step;
        Vec2 next = p.position + p.velocity * step;
        if (collide) {
            Vec2 worldNow = simulationSpace ? simulationSpace->transformPoint(p.position) : p.position;
            Vec2 worldNext = simulationSpace ? simulationSpace->transformPoint(next) : next;
            // Asked only of a collider a query has just found, so its shape is as the query saw it.
            auto contains = [&](Object& x, Vec2 at) { return physics.contains(*x.collider(), at); };
            // A particle born inside a collider leaves it freely; only a way in is a hit. So the
            // nearest solid collider it enters counts, not one it is already inside (a flower that
            // grew round a drop), which would otherwise hide the ground behind it.
            Collider* c = physics.queryPoint(worldNext, collisionMask, -kInfinity, kInfinity,
                                             [&](Object& x) { return solid(x) && !contains(x, worldNow); });
            Object* o = c ? physics.ownerOf(c) : nullptr;
            auto inside = [&](Vec2 at) { return contains(*o, at); };
            if (o) {
                // The way in lies between the last point outside and the first inside.
                Vec2 out = worldNow, in = worldNext;
                for (int i = 0; i < 6; ++i) {
                    Vec2 mid = (out + in) * 0.5f;
                    (inside(mid) ? in : out) = mid;
                }
                Vec2 worldVel = simulationSpace ? (worldNext - worldNow) * (step > 0 ? 1 / step : 0) : p.velocity;
                hits_.push_back({o->id(), in, worldVel});
                // Mirrored off the surface it hit, losing speed by the bounce factor.
                Vec2 n = surfaceNormal(*c, *o, in);
                Vec2 v = simulationSpace ? simulationSpace->world().applyLinear(p.velocity) : p.velocity;
                float along = v.x * n.x + v.y * n.y;
                if (along < 0) v = v - n * (2 * along);
                v = v * bounce;
                p.velocity = simulationSpace ? toSpaceDir(v) : v;
                next = p.position;
                if (dieOnHit) p.age = p.lifetime;
            }
        }
        p.position = next;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });

    // Hits go to the emitter's behaviours once per object per frame, with this frame's points,
    // objects in the order of their first hit.
    if (hits_.empty()) return;
    ObjectRef selfRef = self.ref();
    std::vector<ObjectId> struck;
    for (const ParticleHit& h : hits_)
        if (std::find(struck.begin(), struck.end(), h.other) == struck.end()) struck.push_back(h.other);
    std::vector<Vec2> points;
    for (ObjectId id : struck) {
        Object* o = scene.get(id);
        if (!selfRef.alive()) break;
        if (!o || o->destroyed()) continue;
        points.clear();
        for (const ParticleHit& h : hits_)
            if (h.other == id) points.push_back(h.intersection);
        for (auto& b : self.behaviours())
            if (b->enabled() && b->started()) b->onParticleHit(*o, points);
    }
}

int ParticleEmitter::collisionEvents(const Object& other, std::vector<ParticleHit>& out) const {
    out.clear();
    for (const ParticleHit& h : hits_)
        if (h.other == other.id()) out.push_back(h);
    return int(out.size());
}

}  // namespace wl
