// Box2D shapes from the content's colliders. A box, polygon or circle, placed by its object's world
// transform, becomes convex polygons of at most eight corners or a circle; a shape with no area at
// its scale becomes nothing (Box2D would quietly replace it with a 2 x 2 box). What a collider was
// last built from is kept bit for bit, so that the poll before a step can tell a changed shape.
#include "platform/physics/impl.h"

namespace wl {

namespace phys {

static float cross(b2Vec2 o, b2Vec2 a, b2Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The convex hull of the welded points, counter-clockwise; empty when it has no area to speak of.
std::vector<b2Vec2> hull(const std::vector<b2Vec2>& in) {
    std::vector<b2Vec2> pts;
    for (b2Vec2 p : in) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
        bool unique = true;
        for (b2Vec2 q : pts)
            if (b2DistanceSquared(p, q) < kWeldDistSq) { unique = false; break; }
        if (unique) pts.push_back(p);
    }
    if (pts.size() < 3) return {};
    std::sort(pts.begin(), pts.end(), [](b2Vec2 a, b2Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<b2Vec2> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    h.resize(k - 1);
    if (h.size() < 3) return {};
    float area = 0;
    for (size_t i = 1; i + 1 < h.size(); ++i) area += cross(h[0], h[i], h[i + 1]);
    if (area * 0.5f < kMinArea) return {};
    return h;
}

// Whether b2PolygonShape::Set takes these points without failing its assertions (which abort the
// program): it wraps its own hull from the rightmost point and measures the area from there, and in
// floats far from the origin that can come out flat where ours, measured from elsewhere, did not.
// Mirrors its steps: weld, gift-wrap, then the centroid's area.
bool box2dAccepts(const std::vector<b2Vec2>& in) {
    std::vector<b2Vec2> ps;
    for (b2Vec2 v : in) {
        bool unique = true;
        for (b2Vec2 q : ps)
            if (b2DistanceSquared(v, q) < kWeldDistSq) { unique = false; break; }
        if (unique) ps.push_back(v);
    }
    int n = int(ps.size());
    if (n < 3) return false;
    int i0 = 0;
    float x0 = ps[0].x;
    for (int i = 1; i < n; ++i) {
        float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) { i0 = i; x0 = x; }
    }
    std::vector<int> hullIndex;
    int ih = i0;
    for (;;) {
        if (int(hullIndex.size()) >= b2_maxPolygonVertices) return false;
        hullIndex.push_back(ih);
        int ie = 0;
        for (int j = 1; j < n; ++j) {
            if (ie == ih) { ie = j; continue; }
            b2Vec2 r = ps[ie] - ps[ih], v = ps[j] - ps[ih];
            float c = b2Cross(r, v);
            if (c < 0.0f) ie = j;
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ih = ie;
        if (ie == i0) break;
    }
    int m = int(hullIndex.size());
    if (m < 3) return false;
    b2Vec2 s = ps[hullIndex[0]];
    float area = 0;
    for (int i = 0; i < m; ++i) {
        b2Vec2 p2 = ps[hullIndex[i]] - s;
        b2Vec2 p3 = i + 1 < m ? ps[hullIndex[i + 1]] - s : ps[hullIndex[0]] - s;
        area += 0.5f * b2Cross(p2, p3);
    }
    return area >= kMinArea;
}

// A convex outline as Box2D polygons of at most 8 corners: a fan of pieces when it has more.
void addPolygons(const std::vector<b2Vec2>& outline, std::vector<b2PolygonShape>& out) {
    std::vector<b2Vec2> h = hull(outline);
    if (h.empty()) return;
    if (h.size() <= size_t(b2_maxPolygonVertices)) {
        if (box2dAccepts(h)) out.emplace_back().Set(h.data(), int32(h.size()));
        return;
    }
    for (size_t i = 1; i + 1 < h.size();) {
        size_t end = std::min(i + b2_maxPolygonVertices - 2, h.size() - 1);
        std::vector<b2Vec2> piece{h[0]};
        piece.insert(piece.end(), h.begin() + long(i), h.begin() + long(end) + 1);
        std::vector<b2Vec2> ph = hull(piece);
        if (!ph.empty() && box2dAccepts(ph)) out.emplace_back().Set(ph.data(), int32(ph.size()));
        i = end;
    }
}

}  // namespace phys

void Physics::Impl::shapeBits(const Collider& c, uint32_t out[kShapeWords]) {
    out[0] = uint32_t(c.kind);
    std::memcpy(&out[1], &c.offset, sizeof(Vec2));
    std::memcpy(&out[3], &c.size, sizeof(Vec2));
    std::memcpy(&out[5], &c.radius, sizeof(float));
    std::memcpy(&out[6], &c.friction, sizeof(float));
    std::memcpy(&out[7], &c.restitution, sizeof(float));
    std::memcpy(&out[8], &c.density, sizeof(float));
}

void Physics::Impl::snapshot(ColRec& r) {
    const Collider& c = *r.col;
    Watch& h = watchOf(r);
    shapeBits(c, h.shape);
    h.trigger = c.trigger();
    if (c.kind == ColliderKind::Polygon) r.points = c.points;
    else r.points.clear();
    setLayer(r, clampLayer(r.obj->layer()));
}

// Compared bit for bit and all at once: this runs for every collider before every step.
bool Physics::Impl::shapeChanged(const Watch& h) {
    const Collider& c = *h.col;
    uint32_t now[kShapeWords];
    shapeBits(c, now);
    uint32_t diff = 0;
    for (int i = 0; i < kShapeWords; ++i) diff |= now[i] ^ h.shape[i];
    if (diff) return true;
    if (c.kind != ColliderKind::Polygon) return false;
    const std::vector<Vec2>& was = h.rec->points;
    return c.points.size() != was.size() ||
           (!was.empty() && std::memcmp(c.points.data(), was.data(), was.size() * sizeof(Vec2)) != 0);
}

// Makes the fixtures of a collider that takes part, on its host body or its own static body.
void Physics::Impl::build(ColRec& r) {
    Object& o = *r.obj;
    const Collider& c = *r.col;
    snapshot(r);
    BodyRec* host = hostFor(o);
    const WorldTransform& w = o.world();
    b2Transform xf = host ? host->body->GetTransform() : frameOf(w);
    r.frame = xf;
    r.placedA = w.a;
    r.placedB = w.b;
    r.m = relativeTo(xf, w);
    b2Transform onShelf;
    onShelf.SetIdentity();
    bool shelved = !host && !r.loose;
    Affine place = shelved ? relativeTo(onShelf, w) : r.m;

    std::vector<b2PolygonShape> polys;
    b2CircleShape circle;
    bool isCircle = false;
    switch (c.kind) {
        case ColliderKind::Box: {
            Vec2 h = c.size * 0.5f;
            addPolygons({place.apply(c.offset + Vec2{-h.x, -h.y}), place.apply(c.offset + Vec2{h.x, -h.y}),
                         place.apply(c.offset + Vec2{h.x, h.y}), place.apply(c.offset + Vec2{-h.x, h.y})},
                        polys);
            break;
        }
        case ColliderKind::Polygon: {
            std::vector<b2Vec2> pts;
            pts.reserve(c.points.size());
            for (Vec2 p : c.points) pts.push_back(place.apply(c.offset + p));
            addPolygons(pts, polys);
            break;
        }
        case ColliderKind::Circle: {
            Vec2 s = w.scale();
            float radius = c.radius * std::max(std::fabs(s.x), std::fabs(s.y));
            if (radius > 0 && std::isfinite(radius)) {
                isCircle = true;
                circle.m_p = place.apply(c.offset);
                circle.m_radius = radius;
            }
            break;
        }
    }

    setLive(r, true);
    r.host = host;
    if (host) {
        host->attached.push_back(&r);
        host->massDirty = true;
    }
    if (!isCircle && polys.empty()) return;  // no area at this scale: nothing to touch or hit

    b2Body* body;
    if (host) {
        body = host->body;
    } else if (shelved) {
        r.shelf = &takeShelf();
        body = r.shelf->body;
    } else {
        // A moving trigger pushes nothing, so it needs no sleeping body woken: on a kinematic body
        // kept awake, Box2D still tells when a sleeping body comes inside it, and leaves it asleep.
        b2BodyDef bd;
        bd.type = c.trigger() ? b2_kinematicBody : b2_staticBody;
        bd.position = xf.p;
        bd.angle = angleOf(w);
        body = r.staticBody = world->CreateBody(&bd);
    }
    b2FixtureDef fd;
    fd.friction = std::max(c.friction, 0.0f);
    fd.restitution = std::max(c.restitution, 0.0f);
    fd.density = 1;  // settled against the body's mass before the step
    fd.isSensor = c.trigger();
    fd.userData.pointer = r.tag;
    auto add = [&](const b2Shape& s) {
        fd.shape = &s;
        r.fixtures.push_back(body->CreateFixture(&fd));
    };
    if (isCircle) add(circle);
    for (auto& p : polys) add(p);
    if (host || c.trigger()) body->SetAwake(true);
    else wakeOver(r);
}

}  // namespace wl
