// Bodies: a Box2D body for every Body part, created on first sight with the colliders beneath it.
// Only what a behaviour wrote (velocity, mass, flags, a new placement) is handed to Box2D, and after
// a step the body's place is written back to its object in the object's own terms (local angle,
// mirrored parents), so that our own write-back never counts as a placement.
#include "platform/physics/impl.h"

namespace wl {

float Physics::Impl::mirrorOf(const Object& o) {
    const Object* p = o.parent();
    if (!p) return 1;
    const WorldTransform& w = p->world();
    return w.a * w.d - w.b * w.c < 0 ? -1.0f : 1.0f;
}

void Physics::Impl::noteSynced(BodyRec& b) {
    b.synced = b.obj->world();
    b.syncedParent = b.obj->parent();
    b.syncedLocalZ = b.obj->localEuler().z;
    b.writtenPos = b.body->GetPosition();
    b.writtenAngle = b.body->GetAngle();
}

void Physics::Impl::placed(BodyRec& b) {
    b.phi0 = b.obj->localEuler().z;
    b.beta0 = b.body->GetAngle();
    b.mirror = mirrorOf(*b.obj);
    noteSynced(b);
    b.drawFrom = b.body->GetPosition();
    b.drawFromAngle = b.body->GetAngle();
}

auto Physics::Impl::ensureBody(Object& o) -> BodyRec& {
    Body& part = *o.body();
    if (part.physics) return *static_cast<BodyRec*>(part.physics);
    auto rec = std::make_unique<BodyRec>();
    BodyRec& b = *rec;
    b.obj = &o;
    b.part = &part;
    b.id = o.id();
    b.index = bodies.size();
    part.physics = &b;
    bodies.push_back(std::move(rec));

    const WorldTransform& w = o.world();
    b2BodyDef bd;
    bd.type = part.kinematic ? b2_kinematicBody : b2_dynamicBody;
    bd.position = {w.tx, w.ty};
    bd.angle = angleOf(w);
    bd.linearVelocity = {part.velocity.x, part.velocity.y};
    bd.angularVelocity = part.fixedRotation ? 0 : part.angularVelocity * kDegToRad;
    bd.gravityScale = part.gravityScale;
    bd.linearDamping = part.linearDamping;
    bd.angularDamping = part.angularDamping;
    bd.fixedRotation = part.fixedRotation;
    bd.enabled = part.simulated && o.activeInHierarchy();
    b.body = world->CreateBody(&bd);
    b.kinematic = part.kinematic;
    b.gravityScale = part.gravityScale;
    b.linearDamping = part.linearDamping;
    b.angularDamping = part.angularDamping;
    b.fixedRotation = part.fixedRotation;
    b.enabled = true;
    if (!bd.enabled) setEnabled(b, false);
    b.active = o.activeInHierarchy();
    b.mass = part.mass;
    b.writtenVel = part.velocity;
    b.writtenAngVel = part.angularVelocity;
    placed(b);

    // The colliders beneath without a nearer body of their own come over to this one.
    std::vector<Object*> stack{&o};
    while (!stack.empty()) {
        Object* x = stack.back();
        stack.pop_back();
        if (x != &o && x->body()) continue;
        if (x->collider() && !x->destroyed()) gather.push_back(x->id());
        for (Object* c : x->children()) stack.push_back(c);
    }
    return b;
}

void Physics::Impl::setEnabled(BodyRec& b, bool enabled) {
    if (enabled == b.enabled) return;
    b.enabled = enabled;
    b.body->SetEnabled(enabled);
    if (enabled) {
        leaveOffBodies(b);
    } else {
        b.offIndex = offBodies.size();
        offBodies.push_back(&b);
    }
}

void Physics::Impl::leaveOffBodies(BodyRec& b) {
    if (b.offIndex == SIZE_MAX) return;
    offBodies[b.offIndex] = offBodies.back();
    offBodies[b.offIndex]->offIndex = b.offIndex;
    offBodies.pop_back();
    b.offIndex = SIZE_MAX;
}

void Physics::Impl::destroyBody(BodyRec& b, bool keepPairs) {
    leaveOffBodies(b);
    auto attached = b.attached;
    for (ColRec* r : attached) destroyFixtures(*r, keepPairs);  // rebuilt where they now belong
    bool was = rebuilding;
    rebuilding = keepPairs;
    world->DestroyBody(b.body);
    rebuilding = was;
    b.part->physics = nullptr;
    swapRemove(bodies, b);
}

// A body object that moved: our own write-back, or someone placing it.
void Physics::Impl::bodyMoved(BodyRec& b) {
    const Object& o = *b.obj;
    if (sameWorld(o.world(), b.synced) && o.parent() == b.syncedParent && o.localEuler().z == b.syncedLocalZ)
        return;
    const WorldTransform& w = o.world();
    b.body->SetTransform({w.tx, w.ty}, angleOf(w));
    b.body->SetAwake(true);
    placed(b);
}

void Physics::Impl::applyMass(BodyRec& b) {
    b.massDirty = false;
    if (b.body->GetType() != b2_dynamicBody) return;
    bool byDensity = false;
    for (const ColRec* r : b.attached) byDensity |= r->col->density > 0;
    if (byDensity) {
        for (const ColRec* r : b.attached)
            for (b2Fixture* f : r->fixtures) f->SetDensity(std::max(r->col->density, 0.0f));
        b.body->ResetMassData();
        return;
    }
    float area = 0;
    for (b2Fixture* f = b.body->GetFixtureList(); f; f = f->GetNext()) {
        b2MassData md;
        f->GetShape()->ComputeMass(&md, 1.0f);
        area += md.mass;
    }
    if (area <= 0) {
        // No shape to spread the mass over (a felled piece whose shapes are all off): Box2D would
        // leave such a body massless, and a massless body never falls.
        b2MassData md;
        md.mass = std::max(b.part->mass, 1e-4f);
        md.center = {0, 0};
        md.I = 0.5f * md.mass;  // a disc of radius 1
        b.body->SetMassData(&md);
        return;
    }
    float density = std::max(b.part->mass, 1e-4f) / area;
    for (b2Fixture* f = b.body->GetFixtureList(); f; f = f->GetNext()) f->SetDensity(density);
    b.body->ResetMassData();
}

void Physics::Impl::pollBody(BodyRec& b, bool activity) {
    Body& p = *b.part;
    b2Body* body = b.body;
    if (p.kinematic != b.kinematic) {
        b.kinematic = p.kinematic;
        bool was = rebuilding;
        rebuilding = true;  // Box2D drops the contacts on a change of type; they are not new
        body->SetType(p.kinematic ? b2_kinematicBody : b2_dynamicBody);
        rebuilding = was;
        b.massDirty = true;
    }
    if (activity) b.active = b.obj->activeInHierarchy();
    setEnabled(b, p.simulated && b.active);
    if (p.gravityScale != b.gravityScale) {
        b.gravityScale = p.gravityScale;
        body->SetGravityScale(p.gravityScale);
        body->SetAwake(true);
    }
    if (p.linearDamping != b.linearDamping) {
        b.linearDamping = p.linearDamping;
        body->SetLinearDamping(p.linearDamping);
    }
    if (p.angularDamping != b.angularDamping) {
        b.angularDamping = p.angularDamping;
        body->SetAngularDamping(p.angularDamping);
    }
    if (p.fixedRotation != b.fixedRotation) {
        b.fixedRotation = p.fixedRotation;
        body->SetFixedRotation(p.fixedRotation);
        b.massDirty = true;
    }
    if (p.mass != b.mass) {
        b.mass = p.mass;
        b.massDirty = true;
    }
    if (b.massDirty) applyMass(b);
    // Only what a behaviour wrote is handed on, so our own write-back never disturbs Box2D.
    if (p.velocity != b.writtenVel) {
        body->SetLinearVelocity({p.velocity.x, p.velocity.y});
        b.writtenVel = p.velocity;
    }
    if (p.angularVelocity != b.writtenAngVel) {
        // Box2D keeps turning a body of fixed rotation at whatever rate it was given.
        body->SetAngularVelocity(p.fixedRotation ? 0 : p.angularVelocity * kDegToRad);
        b.writtenAngVel = p.angularVelocity;
    }
}

void Physics::Impl::writeBack(BodyRec& b) {
    b2Body* body = b.body;
    Body& p = *b.part;
    p.velocity = toVec(body->GetLinearVelocity());
    p.angularVelocity = body->GetAngularVelocity() * kRadToDeg;
    b.writtenVel = p.velocity;
    b.writtenAngVel = p.angularVelocity;
    if (!b.enabled) return;
    b2Vec2 pos = body->GetPosition();
    float angle = body->GetAngle();
    if (pos == b.writtenPos && angle == b.writtenAngle) return;  // asleep or at rest: leave it be
    Object& o = *b.obj;
    o.setPosition({pos.x, pos.y, o.position().z});
    Vec3 e = o.euler();
    const Object* parent = o.parent();
    double parentZ = parent ? double(parent->world().rotationZ()) : 0.0;
    double z = parentZ + double(b.phi0) + double(b.mirror) * (double(angle) - double(b.beta0)) * double(kRadToDeg);
    o.setEuler({e.x, e.y, float(z)});
    noteSynced(b);
}

WorldTransform Physics::drawTransform(const Object& o, float alpha) const {
    const WorldTransform& w = o.world();
    if (impl_->bodies.empty()) return w;
    const Object* p = &o;
    while (p && !(p->body() && p->body()->physics)) p = p->parent();
    if (!p) return w;
    const auto& b = *static_cast<const Impl::BodyRec*>(p->body()->physics);
    // A body switched off, or placed by a behaviour since the step, is drawn where it is.
    if (!b.enabled || !sameWorld(p->world(), b.synced)) return w;
    b2Vec2 now = b.body->GetPosition();
    float back = 1 - std::clamp(alpha, 0.0f, 1.0f);
    b2Vec2 at = now + back * (b.drawFrom - now);
    float turn = back * (b.drawFromAngle - b.body->GetAngle());
    if (at == now && turn == 0) return w;
    // The whole placement turned by turn about the body's centre, then carried to at.
    float cs = std::cos(turn), sn = std::sin(turn);
    WorldTransform d = w;
    d.a = cs * w.a - sn * w.b;
    d.b = sn * w.a + cs * w.b;
    d.c = cs * w.c - sn * w.d;
    d.d = sn * w.c + cs * w.d;
    float rx = w.tx - now.x, ry = w.ty - now.y;
    d.tx = at.x + cs * rx - sn * ry;
    d.ty = at.y + sn * rx + cs * ry;
    return d;
}

bool Physics::awake(const Object& bodyObject) const {
    const Body* part = bodyObject.body();
    if (!part || !part->physics) return false;
    return static_cast<const Impl::BodyRec*>(part->physics)->body->IsAwake();
}

void Physics::addForce(Object& bodyObject, Vec2 force) {
    if (!bodyObject.body() || bodyObject.destroyed()) return;
    Impl::BodyRec& b = impl_->ensureBody(bodyObject);
    b.force += b2Vec2(force.x, force.y);
}

void Physics::addImpulse(Object& bodyObject, Vec2 impulse) {
    if (!bodyObject.body() || bodyObject.destroyed()) return;
    Impl& m = *impl_;
    m.catchUp();  // the body and its mass as the scene has them now
    Impl::BodyRec& b = m.ensureBody(bodyObject);
    m.drainGather();
    m.pollBody(b, true);  // a velocity just written goes first
    b.body->ApplyLinearImpulseToCenter({impulse.x, impulse.y}, true);
    b.part->velocity = toVec(b.body->GetLinearVelocity());
    b.writtenVel = b.part->velocity;
}

void Physics::forget(Object& o) {
    Impl& m = *impl_;
    // Moved elsewhere when the object lives on (a part removed): what it touches is not new.
    bool keepPairs = !o.destroyed();
    if (Collider* c = o.collider(); c && c->physics) {
        auto& r = *static_cast<Impl::ColRec*>(c->physics);
        m.destroyFixtures(r, keepPairs);
        m.removeColRec(r);
    }
    if (Body* b = o.body(); b && b->physics) m.destroyBody(*static_cast<Impl::BodyRec*>(b->physics), keepPairs);
}

// The bodies standing for objects: those of Body parts and of moving static colliders.
size_t Physics::bodyCount() const { return size_t(impl_->world->GetBodyCount()) - impl_->shelves.size(); }

}  // namespace wl
