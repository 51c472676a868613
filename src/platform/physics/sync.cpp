// Keeping Box2D in step with the scene. Before a step everything a behaviour may have changed comes
// in through the scene's moved list (placements, parts, layers, flags, announced shape edits); only a
// change of activity somewhere makes every collider look again. Before a query only placements and
// colliders that came to take part are caught up, since queries may come many times a frame.
#include "platform/physics/impl.h"

namespace wl {

void Physics::Impl::colliderNoted(ObjectId id) {
    Object* o = scene.get(id);
    if (!o || !o->collider()) return;
    auto* r = static_cast<ColRec*>(o->collider()->physics);
    if (!r) r = &addColRec(*o);
    if (r->stamp == syncStamp) return;
    r->stamp = syncStamp;
    refresh(*r);
}

void Physics::Impl::drainGather() {
    // Building a collider can make the body it sits on, which gathers more colliders.
    for (size_t i = 0; i < gather.size(); ++i) colliderNoted(gather[i]);
    gather.clear();
}

void Physics::Impl::takeMoved() {
    ++syncStamp;
    std::vector<ObjectId> moved = scene.takeMoved();
    // Bodies first, so that colliders are measured against where their body is now.
    for (ObjectId id : moved) {
        Object* o = scene.get(id);
        if (!o || !o->body()) continue;
        bool fresh = !o->body()->physics;
        BodyRec& b = ensureBody(*o);
        if (b.stamp == syncStamp) continue;
        b.stamp = syncStamp;
        if (!fresh) bodyMoved(b);
    }
    for (ObjectId id : moved) colliderNoted(id);
    drainGather();
}

// Before a step: everything a behaviour may have changed since the last. Placements, parts,
// layers, flags and announced shape edits all come through the moved list; only a change of
// activity somewhere in the scene (switched on or off, re-parented, destroyed) makes every
// collider look again at whether it still takes part.
void Physics::Impl::sync() {
    takeMoved();
    bool activity = scene.activityEpoch() != activityEpoch;
    activityEpoch = scene.activityEpoch();
    if (activity) {
        constexpr size_t kAhead = 12;
        for (size_t i = 0; i < watch.size(); ++i) {
            // Each collider lives apart on the heap and the loop would wait for every one in turn.
            if (i + kAhead < watch.size()) __builtin_prefetch(watch[i + kAhead].col);
            Watch& h = watch[i];
            h.active = h.obj->activeInHierarchy();
            bool want = h.col->enabled() & h.active;
            if (want != h.live) refresh(*h.rec);
        }
        drainGather();
    }
    for (auto& b : bodies) pollBody(*b, activity);
}

// Before a query, which may come many times a frame (particles ask for every particle):
// placements, and colliders and bodies that have come to take part. Those that stopped taking part
// are told apart by the query itself; fields of the shape changed in place wait for the step. What
// it looks at follows what changed, never how much the scene holds.
void Physics::Impl::catchUp() {
    takeMoved();
    const bool activity = scene.activityEpoch() != caughtUpEpoch;
    caughtUpEpoch = scene.activityEpoch();
    // Colliders switched on come through the moved list; only activity needs a look at the rest.
    for (size_t i = 0; activity && i < idle.size();) {
        ColRec* r = idle[i];
        if (r->col->enabled() && r->obj->activeInHierarchy()) {
            refresh(*r);
            if (i < idle.size() && idle[i] == r) ++i;
        } else {
            ++i;
        }
    }
    drainGather();
    for (size_t i = 0; i < offBodies.size();) {
        BodyRec& b = *offBodies[i];
        if (b.part->simulated && b.obj->activeInHierarchy()) setEnabled(b, true);  // takes its place from the back
        else ++i;
    }
}

}  // namespace wl
