// The world and its step. One fixed step syncs the scene in, steps Box2D, writes bodies back and
// buffers trigger-enter, trigger-stay and collision-begin events, which the contact callbacks only
// record; the scene hands them out afterwards, when behaviours may change the world again. Events
// come in the order their contacts began; those whose objects are gone by then are dropped.
#include "platform/physics/impl.h"

namespace wl {

Physics::Physics(Scene& scene) : impl_(std::make_unique<Impl>(scene)) {}

Physics::~Physics() = default;

Physics::Impl::Impl(Scene& s) : scene(s), world(std::make_unique<b2World>(b2Vec2(0, -9.81f))) {
    std::fill(std::begin(masks), std::end(masks), kAllLayers);
    world->SetContactListener(this);
    world->SetContactFilter(this);
    // Discrete only: with many resting bodies against moving static colliders the
    // continuous pass costs far more than the whole rest of the step.
    world->SetContinuousPhysics(false);
    // Box2D would clear forces by walking every body, static ones included; only the few
    // pushed ones carry any, and they are cleared after the step.
    world->SetAutoClearForces(false);
}

Physics::Impl::~Impl() {
    for (auto& r : cols) r->col->physics = nullptr;
    for (auto& b : bodies) b->part->physics = nullptr;
    world->SetContactListener(nullptr);
    world->SetContactFilter(nullptr);
    world.reset();
}

// Box2D's filter bits are 16 wide; the 32 layers are decided here instead. A quiet trigger
// touches nothing: no event of it would be heard.
bool Physics::Impl::ShouldCollide(b2Fixture* fa, b2Fixture* fb) {
    ColRec* a = recOf(idOf(fa));
    ColRec* b = recOf(idOf(fb));
    if (!a || !b) return false;
    if ((fa->IsSensor() && a->col->quiet) || (fb->IsSensor() && b->col->quiet)) return false;
    return (a->mask & b->category) != 0 && (a->category & b->mask) != 0;
}

void Physics::Impl::BeginContact(b2Contact* contact) {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    uint64_t a = idOf(fa), b = idOf(fb);
    bool sensor = fa->IsSensor() || fb->IsSensor();
    Pair& p = (sensor ? sensorPairs : solidPairs)[keyOf(a, b)];
    if (++p.count > 1) return;
    if (p.pending) {  // a rebuilt fixture touching what it touched before: nothing new
        p.pending = false;
        return;
    }
    p.seq = ++pairSeq;
    p.beganStep = stepNo;
    Event e{sensor ? EventKind::TriggerEnter : EventKind::Collision, unpack(a), unpack(b),
            fa->GetBody()->GetLinearVelocity(), fb->GetBody()->GetLinearVelocity()};
    if (!sensor) {
        b2WorldManifold wm;
        contact->GetWorldManifold(&wm);
        e.pointCount = contact->GetManifold()->pointCount;
        for (int i = 0; i < e.pointCount; ++i) e.points[i] = wm.points[i];
    }
    events.push_back(e);
}

void Physics::Impl::EndContact(b2Contact* contact) {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    bool sensor = fa->IsSensor() || fb->IsSensor();
    Pairs& pairs = sensor ? sensorPairs : solidPairs;
    PairKey key = keyOf(idOf(fa), idOf(fb));
    auto it = pairs.find(key);
    if (it == pairs.end() || --it->second.count > 0) return;
    if (rebuilding) {
        it->second.count = 0;
        it->second.pending = true;
        pendingPairs.push_back({key, sensor});
    } else {
        pairs.erase(it);
    }
}

b2Vec2 Physics::Impl::velocityOf(uint64_t packed) const {
    ColRec* r = recOf(packed);
    if (!r) return {0, 0};
    if (r->host) return r->host->body->GetLinearVelocity();
    return {0, 0};
}

// A step that carries the body further than half its own narrowest half-width could take it past a
// thin collider, or past the middle of a thick one, out on the far side. Slower bodies are safe
// with the discrete step.
bool Physics::Impl::outrunsItself(const BodyRec& b, float dt) {
    float travel = b.body->GetLinearVelocity().Length() * dt;
    if (travel <= 0) return false;
    b2Transform at;
    at.SetIdentity();
    float narrowest = std::numeric_limits<float>::infinity();
    for (const b2Fixture* f = b.body->GetFixtureList(); f; f = f->GetNext()) {
        if (f->IsSensor()) continue;
        b2AABB box;
        f->GetShape()->ComputeAABB(&box, at, 0);
        b2Vec2 half = box.GetExtents();
        narrowest = std::min({narrowest, half.x, half.y});
    }
    return travel > 0.5f * narrowest;
}

void Physics::Impl::step(float dt) {
    sync();
    settle();
    // The time-of-impact pass walks every contact and costs more than the rest of a busy step,
    // so it runs only in steps where some bullet moves fast enough to need it. Box2D sweeps every
    // pair with a bullet in it, so only the fast ones are bullets to Box2D in that step: a heap of
    // slow ones costs nothing.
    bool sweep = continuous;
    for (auto& b : bodies) {
        bool fast = b->part->bullet && b->enabled && outrunsItself(*b, dt);
        if (fast != b->body->IsBullet()) b->body->SetBullet(fast);
        sweep |= fast;
        if (b->force.x != 0 || b->force.y != 0) {
            if (b->enabled) {
                b->body->ApplyForceToCenter(b->force, true);
                pushed.push_back(b.get());
            } else {
                b->force = {0, 0};
            }
        }
    }
    for (auto& b : bodies) {
        b->drawFrom = b->body->GetPosition();
        b->drawFromAngle = b->body->GetAngle();
    }
    flushWakes();
    world->SetContinuousPhysics(sweep);
    ++stepNo;
    world->Step(dt, kVelocityIterations, kPositionIterations);
    for (BodyRec* b : pushed) {
        b->body->ApplyForceToCenter(-b->force, false);  // back to none (nothing if it fell asleep)
        b->force = {0, 0};
    }
    pushed.clear();
    for (auto& b : bodies) writeBack(*b);

    // Stays for the trigger pairs that were already touching and still are.
    std::vector<std::pair<uint64_t, PairKey>> stays;
    for (auto& [key, p] : sensorPairs)
        if (p.count > 0 && p.beganStep != stepNo) stays.push_back({p.seq, key});
    std::sort(stays.begin(), stays.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& [seq, key] : stays) {
        Event e{EventKind::TriggerStay, unpack(key.lo), unpack(key.hi), velocityOf(key.lo), velocityOf(key.hi)};
        events.push_back(e);
    }
    // Rebuilt colliders that no longer touch what they touched before have left it.
    for (auto& [key, sensor] : pendingPairs) {
        Pairs& pairs = sensor ? sensorPairs : solidPairs;
        auto it = pairs.find(key);
        if (it != pairs.end() && it->second.pending && it->second.count == 0) pairs.erase(it);
    }
    pendingPairs.clear();
}

void Physics::Impl::deliver(const Event& e, ObjectId selfId, ObjectId otherId, b2Vec2 vSelf, b2Vec2 vOther) {
    Object* self = scene.get(selfId);
    if (!self) return;
    for (size_t i = 0; i < self->behaviours().size(); ++i) {
        // A handler may destroy either object or switch it off.
        self = scene.get(selfId);
        Object* other = scene.get(otherId);
        if (!self || !other || !self->activeInHierarchy()) return;
        Behaviour* bh = self->behaviours()[i].get();
        if (!bh->enabled() || !bh->started()) continue;
        Contact c;
        c.other = other;
        c.otherCollider = other->collider();
        c.relativeVelocity = toVec(vOther - vSelf);
        for (int k = 0; k < e.pointCount; ++k) c.points.push_back(toVec(e.points[k]));
        switch (e.kind) {
            case EventKind::TriggerEnter: bh->onTriggerEnter(c); break;
            case EventKind::TriggerStay: bh->onTriggerStay(c); break;
            case EventKind::Collision: bh->onCollisionBegin(c); break;
        }
    }
}

void Physics::Impl::deliverEvents() {
    std::vector<Event> now = std::exchange(events, {});
    for (const Event& e : now) {
        if (!scene.get(e.a) || !scene.get(e.b)) continue;
        deliver(e, e.a, e.b, e.va, e.vb);
        deliver(e, e.b, e.a, e.vb, e.va);
    }
}

Vec2 Physics::gravity() const { return toVec(impl_->world->GetGravity()); }

void Physics::setGravity(Vec2 g) {
    impl_->world->SetGravity({g.x, g.y});
    for (auto& b : impl_->bodies) b->body->SetAwake(true);  // sleeping bodies would miss the change
}

void Physics::setLayersCollide(int a, int b, bool collide) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return;
    Impl& m = *impl_;
    if (layersCollide(a, b) == collide) return;
    if (collide) {
        m.masks[a] |= 1u << b;
        m.masks[b] |= 1u << a;
    } else {
        m.masks[a] &= ~(1u << b);
        m.masks[b] &= ~(1u << a);
    }
    for (auto& r : m.cols) {
        if (r->layer != a && r->layer != b) continue;
        r->mask = m.masks[r->layer];
        m.refilter(*r);
    }
}

bool Physics::layersCollide(int a, int b) const {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
    return (impl_->masks[a] >> b) & 1u;
}

void Physics::step(float dt) { impl_->step(dt); }

void Physics::setSleeping(bool allowed) { impl_->world->SetAllowSleeping(allowed); }  // Box2D wakes all when off

bool Physics::sleeping() const { return impl_->world->GetAllowSleeping(); }

void Physics::setContinuous(bool on) { impl_->continuous = on; }

bool Physics::continuous() const { return impl_->continuous; }

void Physics::deliverEvents() { impl_->deliverEvents(); }

}  // namespace wl
