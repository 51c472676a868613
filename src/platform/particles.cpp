#include "particles.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "behaviour.h"
#include "physics.h"
#include "scene.h"

namespace wl {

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
    for (int i = 0; i < births && int(particles_.size()) < maxParticles; ++i) {
        Particle p;
        Vec2 local{rnd.range(-0.5f, 0.5f) * shapeSize.x * shapeScale.x, rnd.range(-0.5f, 0.5f) * shapeSize.y * shapeScale.y};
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
    std::map<Object*, std::vector<Vec2>> hits;
    Physics& physics = scene.physics();
    for (auto& p : particles_) {
        p.age += step;
        p.velocity = p.velocity + g * step;
        Vec2 next = p.position + p.velocity * step;
        if (collide) {
            Vec2 worldNext = simulationSpace ? simulationSpace->transformPoint(next) : next;
            if (Collider* c = physics.queryPoint(worldNext, collisionMask)) {
                if (Object* o = physics.ownerOf(c); o && !c->trigger()) {
                    hits[o].push_back(worldNext);
                    p.velocity = {p.velocity.x * bounce, -p.velocity.y * bounce};
                    next = p.position;
                    if (dieOnHit) p.age = p.lifetime;
                }
            }
        }
        p.position = next;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });

    // Hits go to the emitter's behaviours once per object per frame, with this frame's points.
    if (!hits.empty()) {
        ObjectRef selfRef = self.ref();
        for (auto& [o, points] : hits) {
            if (!selfRef.alive()) break;
            for (auto& b : self.behaviours())
                if (b->enabled() && b->started()) b->onParticleHit(*o, points);
        }
    }
}

}  // namespace wl
