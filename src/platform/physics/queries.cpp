// Queries: the collider nearest the viewer under a point, and every collider overlapping a circle,
// nearest first. Both see the scene as it is now (caught up first), and leave out colliders that are
// disabled, inactive, or on a layer outside the mask.
#include "platform/physics/impl.h"

namespace wl {

bool Physics::Impl::takesPart(Object* o, uint32_t mask) const {
    if (!o || !o->activeInHierarchy()) return false;
    const Collider* c = o->collider();
    if (!c || !c->enabled() || !c->physics || !(mask & (1u << clampLayer(o->layer())))) return false;
    // A body switched off since the step is still in Box2D's tree until the next one.
    const BodyRec* host = static_cast<const ColRec*>(c->physics)->host;
    return !host || host->part->simulated;
}

bool Physics::Impl::nearer(const Object& a, const Object& b) {
    // Smaller z is nearer; at equal z the higher serial wins, so z 1 beats z 2 whatever their
    // serials.
    float za = a.world().z, zb = b.world().z;
    return za < zb || (za == zb && a.serial() > b.serial());
}

Collider* Physics::queryPoint(Vec2 p, uint32_t mask, float minDepth, float maxDepth,
                              const std::function<bool(Object&)>& accept) {
    Impl& m = *impl_;
    m.catchUp();
    b2Vec2 at{p.x, p.y};
    b2AABB box;
    box.lowerBound = {p.x - kQueryHalfSize, p.y - kQueryHalfSize};
    box.upperBound = {p.x + kQueryHalfSize, p.y + kQueryHalfSize};
    Object* best = nullptr;
    // The shape first: in a grown woodland most fixtures whose boxes hold the point (a slanted
    // segment's box is far larger than it) do not, and the shape's own test is the cheapest.
    m.query(box, [&](b2Fixture* f) {
        if (!f->TestPoint(at)) return;
        Object* o = m.scene.get(unpack(m.idOf(f)));
        if (!m.takesPart(o, mask) || (best && !Impl::nearer(*o, *best))) return;
        float z = o->world().z;
        if (z < minDepth || z > maxDepth) return;
        if (accept && !accept(*o)) return;
        best = o;
    });
    return best ? best->collider() : nullptr;
}

std::vector<Collider*> Physics::queryCircle(Vec2 center, float radius, uint32_t mask, float minDepth) {
    Impl& m = *impl_;
    m.catchUp();
    b2CircleShape circle;
    circle.m_p = {center.x, center.y};
    // A negative radius counts as zero; the margin below still gives the box some extent.
    circle.m_radius = std::max(radius, 0.0f);
    b2Transform identity;
    identity.SetIdentity();
    b2AABB box;
    box.lowerBound = {center.x - circle.m_radius - kQueryHalfSize, center.y - circle.m_radius - kQueryHalfSize};
    box.upperBound = {center.x + circle.m_radius + kQueryHalfSize, center.y + circle.m_radius + kQueryHalfSize};
    std::vector<Object*> hits;
    m.query(box, [&](b2Fixture* f) {
        Object* o = m.scene.get(unpack(m.idOf(f)));
        if (!m.takesPart(o, mask) || o->world().z < minDepth) return;
        // Only pieces that overlapped are in hits, so a near miss by one piece leaves the others
        // their turn.
        if (std::find(hits.begin(), hits.end(), o) != hits.end()) return;  // a collider of several pieces
        // The circle is already in world units, hence the identity; the fixture's shape is in its
        // body's frame.
        if (!b2TestOverlap(&circle, 0, f->GetShape(), 0, identity, f->GetBody()->GetTransform())) return;
        hits.push_back(o);
    });
    std::sort(hits.begin(), hits.end(), [](Object* a, Object* b) { return Impl::nearer(*a, *b); });
    std::vector<Collider*> out;
    out.reserve(hits.size());
    for (Object* o : hits) out.push_back(o->collider());
    return out;
}

bool Physics::contains(const Collider& c, Vec2 p) const {
    const auto* rec = static_cast<const Impl::ColRec*>(c.physics);
    if (!rec) return false;
    const b2Vec2 at{p.x, p.y};
    for (const b2Fixture* f : rec->fixtures)
        if (f->TestPoint(at)) return true;
    return false;
}

Object* Physics::ownerOf(const Collider* c) const {
    if (!c) return nullptr;
    // With a record the id leads straight to the object; without one the whole scene is walked.
    if (c->physics) return impl_->scene.get(static_cast<const Impl::ColRec*>(c->physics)->id);
    Object* found = nullptr;
    impl_->scene.forEachObject([&](Object& o) {
        if (!found && o.collider() == c) found = &o;
    });
    return found;
}

}  // namespace wl
