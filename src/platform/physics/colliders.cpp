// Collider records: one for each collider the physics has seen, with the fixtures that stand for
// it and a small numeric tag they carry so that callbacks find its object on 32-bit targets too.
// A collider sits on the body of its nearest ancestor with one; without one it is static, and
// static colliders that stand still share a few static bodies ("shelves"). One that moves gets a
// body of its own until it has stood still a while. Whatever rests on a static collider is woken
// when the collider changes, and whatever lies inside a trigger that appears.
#include "platform/physics/impl.h"

namespace wl {

uintptr_t Physics::Impl::tagFor(ObjectId id) {
    uintptr_t t;
    if (freeTags.empty()) {
        t = fixtureIds.size();
        fixtureIds.push_back(0);
    } else {
        t = freeTags.back();
        freeTags.pop_back();
    }
    fixtureIds[t] = pack(id);
    return t;
}

void Physics::Impl::freeTag(uintptr_t t) {
    if (t == 0 || t >= fixtureIds.size()) return;
    fixtureIds[t] = 0;
    freeTags.push_back(t);
}

auto Physics::Impl::addColRec(Object& o) -> ColRec& {
    auto r = std::make_unique<ColRec>();
    r->obj = &o;
    r->col = o.collider();
    r->id = o.id();
    r->tag = tagFor(r->id);
    r->index = cols.size();
    r->col->physics = r.get();
    Watch& h = watch.emplace_back();
    h.col = r->col;
    h.obj = r->obj;
    h.rec = r.get();
    h.active = o.activeInHierarchy();
    ColRec& rec = *r;
    cols.push_back(std::move(r));
    setLive(rec, false);
    return *cols.back();
}

void Physics::Impl::setLive(ColRec& r, bool live) {
    watchOf(r).live = live;
    bool isIdle = r.idleIndex != SIZE_MAX;
    if (live == !isIdle) return;
    if (!live) {
        r.idleIndex = idle.size();
        idle.push_back(&r);
    } else {
        idle[r.idleIndex] = idle.back();
        idle[r.idleIndex]->idleIndex = r.idleIndex;
        idle.pop_back();
        r.idleIndex = SIZE_MAX;
    }
}

void Physics::Impl::removeColRec(ColRec& r) {
    freeTag(r.tag);
    r.tag = 0;
    setLoose(r, false);
    setLive(r, true);  // out of idle
    r.col->physics = nullptr;
    size_t i = r.index;
    if (i != cols.size() - 1) {
        std::swap(cols[i], cols.back());
        std::swap(watch[i], watch.back());
        cols[i]->index = i;
    }
    cols.pop_back();
    watch.pop_back();
}

// Awake bodies find a moved static collider themselves in the next step; only sleeping ones need
// looking for.
bool Physics::Impl::someBodySleeps() {
    // Bodies fall asleep only in a step, and every sync starts a new stamp: one look per sync.
    if (sleepersStamp == syncStamp) return sleepers;
    sleepersStamp = syncStamp;
    sleepers = false;
    if (!world->GetAllowSleeping()) return false;
    for (auto& b : bodies)
        if (b->enabled && !b->kinematic && !b->body->IsAwake()) return sleepers = true;
    return false;
}

void Physics::Impl::wakeOver(const ColRec& r) {
    if (r.fixtures.empty() || !someBodySleeps()) return;
    const Object* group = r.obj;
    while (group->parent()) group = group->parent();
    for (b2Fixture* f : r.fixtures) {
        b2AABB box;
        f->GetShape()->ComputeAABB(&box, f->GetBody()->GetTransform(), 0);
        wakeBoxes.push_back({group, box});
    }
}

// A tree of many colliders moves as one: one look through Box2D's tree over all its boxes, then
// only the sleeping bodies that overlap one of them are woken.
void Physics::Impl::flushWakes() {
    struct Waker : b2QueryCallback {
        const WakeBox* from;
        const WakeBox* to;
        bool ReportFixture(b2Fixture* f) override {
            b2Body* b = f->GetBody();
            if (b->GetType() != b2_dynamicBody || b->IsAwake()) return true;
            for (int32 i = 0; i < f->GetShape()->GetChildCount(); ++i)
                for (const WakeBox* w = from; w != to; ++w)
                    if (b2TestOverlap(f->GetAABB(i), w->box)) {
                        b->SetAwake(true);
                        return true;
                    }
            return true;
        }
    } waker;
    for (size_t i = 0; i < wakeBoxes.size();) {
        size_t j = i + 1;
        b2AABB all = wakeBoxes[i].box;
        while (j < wakeBoxes.size() && wakeBoxes[j].group == wakeBoxes[i].group) all.Combine(wakeBoxes[j++].box);
        waker.from = &wakeBoxes[i];
        waker.to = wakeBoxes.data() + j;
        world->QueryAABB(&waker, all);
        i = j;
    }
    wakeBoxes.clear();
}

auto Physics::Impl::takeShelf() -> Shelf& {
    if (roomy.empty()) {
        b2BodyDef bd;
        bd.type = b2_staticBody;
        auto s = std::make_unique<Shelf>();
        s->body = world->CreateBody(&bd);
        roomy.push_back(s.get());
        shelves.push_back(std::move(s));
    }
    Shelf& s = *roomy.back();
    if (++s.count == kShelfSize) roomy.pop_back();
    return s;
}

void Physics::Impl::releaseShelf(Shelf& s) {
    if (s.count-- == kShelfSize) roomy.push_back(&s);
}

void Physics::Impl::setLoose(ColRec& r, bool on) {
    if (r.loose == on) return;
    r.loose = on;
    if (on) {
        r.looseIndex = loose.size();
        loose.push_back(&r);
    } else {
        loose[r.looseIndex] = loose.back();
        loose[r.looseIndex]->looseIndex = r.looseIndex;
        loose.pop_back();
    }
}

// keepPairs: the collider is about to be rebuilt in place, so what it touches is not new.
void Physics::Impl::destroyFixtures(ColRec& r, bool keepPairs) {
    bool was = rebuilding;
    rebuilding = keepPairs;
    // Box2D wakes the bodies whose touching contacts go with the fixtures.
    if (r.staticBody) {
        world->DestroyBody(r.staticBody);
        r.staticBody = nullptr;
    } else if (r.shelf) {
        for (b2Fixture* f : r.fixtures) r.shelf->body->DestroyFixture(f);
        releaseShelf(*r.shelf);
        r.shelf = nullptr;
    } else if (r.host) {
        for (b2Fixture* f : r.fixtures) r.host->body->DestroyFixture(f);
        if (!r.fixtures.empty()) r.host->body->SetAwake(true);
    }
    rebuilding = was;
    r.fixtures.clear();
    if (r.host) {
        std::erase(r.host->attached, &r);
        r.host->massDirty = true;
        r.host = nullptr;
    }
    setLive(r, false);
}

// Contacts the new filter forbids go at the next step, waking the bodies they held.
void Physics::Impl::refilter(ColRec& r) {
    for (b2Fixture* f : r.fixtures) f->Refilter();
}

void Physics::Impl::setLayer(ColRec& r, int layer) {
    r.layer = layer;
    r.category = 1u << layer;
    r.mask = masks[layer];
}

auto Physics::Impl::hostFor(Object& o) -> BodyRec* {
    for (Object* p = &o; p; p = p->parent())
        if (p->body()) return &ensureBody(*p);
    return nullptr;
}

// Brings one collider up to date with its object and its fields.
void Physics::Impl::refresh(ColRec& r) {
    Object& o = *r.obj;
    const Collider& c = *r.col;
    const Watch& h = watchOf(r);
    if (!(c.enabled() && o.activeInHierarchy())) {
        if (h.live) destroyFixtures(r, false);
        return;
    }
    if (!h.live) {
        appear(r);
        return;
    }
    if (c.trigger() != h.trigger) {  // what it touches begins anew as trigger or solid contact
        destroyFixtures(r, false);
        appear(r);
        return;
    }
    BodyRec* host = hostFor(o);
    const WorldTransform& w = o.world();
    b2Transform xf;
    bool moved = false;
    if (host) {
        xf = host->body->GetTransform();
    } else {
        // Compared on the matrix itself, so that a collider that stayed put costs no trigonometry;
        // one that moved is measured against a frame whose rotation is read off the matrix.
        moved = w.tx != r.frame.p.x || w.ty != r.frame.p.y || w.a != r.placedA || w.b != r.placedB;
        xf = moved ? frameFromMatrix(w) : r.frame;
    }
    if (moved) r.movedStep = stepNo;
    if (host != r.host || shapeChanged(h) || !sameAffine(relativeTo(xf, w), r.m)) {
        destroyFixtures(r, true);
        build(r);
        return;
    }
    if (moved) {
        if (r.staticBody) {
            r.staticBody->SetTransform(xf.p, angleOf(w));
            r.frame = r.staticBody->GetTransform();  // the fixtures sit in the body's own frame
            r.placedA = w.a;
            r.placedB = w.b;
            if (c.trigger()) {
                r.staticBody->SetAwake(true);  // so that its contacts are looked at in the step
            } else {
                // What touches it is woken through its contacts; only a sleeping body that it now
                // reaches without a contact yet needs looking for (awake ones find it next step).
                for (b2ContactEdge* e = r.staticBody->GetContactList(); e; e = e->next) e->other->SetAwake(true);
                wakeOver(r);
            }
        } else {  // it moves now: off the shelf onto a body of its own
            destroyFixtures(r, true);
            setLoose(r, true);
            build(r);
            return;
        }
    }
    int layer = clampLayer(o.layer());
    if (layer != r.layer) {
        setLayer(r, layer);
        refilter(r);
    }
}

// A collider that comes into the world (made, switched on, turned trigger). Box2D never looks at
// the contacts between a shelved trigger and a sleeping body, so one made where a body already
// rests would not tell of it: the bodies it reaches are woken once, and report in the next step.
void Physics::Impl::appear(ColRec& r) {
    build(r);
    if (r.col->trigger() && r.shelf) wakeOver(r);
}

// Static colliders that have stood still a while go back on a shelf.
void Physics::Impl::settle() {
    for (size_t i = loose.size(); i-- > 0;) {
        ColRec& r = *loose[i];
        if (stepNo - r.movedStep < kSettleSteps) continue;
        setLoose(r, false);
        if (!r.staticBody) continue;
        destroyFixtures(r, true);
        build(r);
    }
}

}  // namespace wl
