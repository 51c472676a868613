#include "physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "behaviour.h"
#include "object.h"
#include "scene.h"

namespace wl {

namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
constexpr float kFriction = 0.4f;
// Box2D welds polygon corners closer than this. A shape that collapses gets no fixture, since
// Box2D would quietly replace it with a 2 x 2 box.
constexpr float kWeldDistSq = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
constexpr float kMinArea = 1e-5f;
// Placements pass through float matrices, so one that has not changed in substance can come back
// a few ulps off; rebuilding a fixture for that would churn its contacts every step.
constexpr float kLinearTolerance = 1e-5f;
constexpr float kTranslationTolerance = 1e-4f;
constexpr float kQueryHalfSize = 1e-4f;
// Box2D walks every body several times a step, static ones too, at some 13 ns a body; thousands
// of static bodies would cost more than everything else. Static colliders that stand still share
// a few static bodies ("shelves") instead, their shapes placed in world units. One that moves gets
// a body of its own that follows it, and goes back on a shelf once it has stood still a while.
constexpr int kShelfSize = 32;
constexpr uint64_t kSettleSteps = 50;

uint64_t pack(ObjectId id) { return (uint64_t(id.generation) << 32) | id.index; }
ObjectId unpack(uint64_t v) { return {uint32_t(v & 0xFFFFFFFFu), uint32_t(v >> 32)}; }

Vec2 toVec(b2Vec2 v) { return {v.x, v.y}; }

// From a collider's local units into the frame of the Box2D body it sits on.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    b2Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
};

bool close(float x, float y, float tol) { return std::fabs(x - y) <= tol * std::max(1.0f, std::fabs(x)); }

bool sameAffine(const Affine& m, const Affine& n) {
    return close(m.a, n.a, kLinearTolerance) && close(m.b, n.b, kLinearTolerance) &&
           close(m.c, n.c, kLinearTolerance) && close(m.d, n.d, kLinearTolerance) &&
           close(m.tx, n.tx, kTranslationTolerance) && close(m.ty, n.ty, kTranslationTolerance);
}

bool sameWorld(const WorldTransform& w, const WorldTransform& v) {
    return w.a == v.a && w.b == v.b && w.c == v.c && w.d == v.d && w.tx == v.tx && w.ty == v.ty;
}

float angleOf(const WorldTransform& w) { return std::atan2(w.b, w.a); }

b2Transform frameOf(const WorldTransform& w) {
    b2Transform xf;
    xf.Set({w.tx, w.ty}, angleOf(w));
    return xf;
}

// A world placement seen from the frame xf.
Affine relativeTo(const b2Transform& xf, const WorldTransform& w) {
    float cs = xf.q.c, sn = xf.q.s;
    Affine m;
    m.a = cs * w.a + sn * w.b;
    m.b = -sn * w.a + cs * w.b;
    m.c = cs * w.c + sn * w.d;
    m.d = -sn * w.c + cs * w.d;
    float px = w.tx - xf.p.x, py = w.ty - xf.p.y;
    m.tx = cs * px + sn * py;
    m.ty = -sn * px + cs * py;
    return m;
}

float cross(b2Vec2 o, b2Vec2 a, b2Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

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

// A convex outline as Box2D polygons of at most 8 corners: a fan of pieces when it has more.
void addPolygons(const std::vector<b2Vec2>& outline, std::vector<b2PolygonShape>& out) {
    std::vector<b2Vec2> h = hull(outline);
    if (h.empty()) return;
    if (h.size() <= size_t(b2_maxPolygonVertices)) {
        out.emplace_back().Set(h.data(), int32(h.size()));
        return;
    }
    for (size_t i = 1; i + 1 < h.size();) {
        size_t end = std::min(i + b2_maxPolygonVertices - 2, h.size() - 1);
        std::vector<b2Vec2> piece{h[0]};
        piece.insert(piece.end(), h.begin() + long(i), h.begin() + long(end) + 1);
        std::vector<b2Vec2> ph = hull(piece);
        if (!ph.empty()) out.emplace_back().Set(ph.data(), int32(ph.size()));
        i = end;
    }
}

struct PairKey {
    uint64_t lo, hi;
    friend bool operator==(const PairKey&, const PairKey&) = default;
};
struct PairHash {
    size_t operator()(const PairKey& k) const { return size_t(k.lo * 0x9E3779B97F4A7C15ull ^ (k.hi + (k.hi << 17))); }
};
PairKey keyOf(uint64_t a, uint64_t b) { return a < b ? PairKey{a, b} : PairKey{b, a}; }

}  // namespace

struct Physics::Impl final : b2ContactListener, b2ContactFilter {
    struct BodyRec;
    struct Shelf;

    struct ColRec {
        Object* obj;
        Collider* col;
        ObjectId id;
        uintptr_t tag = 0;            // what its fixtures carry as user data: a slot in fixtureIds
        size_t index = 0;             // in cols and watch
        BodyRec* host = nullptr;      // the body it sits on; null when static
        b2Body* staticBody = nullptr; // its own static body, while it moves
        Shelf* shelf = nullptr;       // the shared static body it stands on, while it stands still
        bool loose = false;           // static and recently moved: gets a body of its own
        size_t looseIndex = 0;
        size_t idleIndex = SIZE_MAX;  // in idle, while it takes no part
        uint64_t movedStep = 0;
        std::vector<b2Fixture*> fixtures;
        b2Transform frame;            // static: its object's position and angle when built or moved
        Affine m;                     // its shape in the host's frame, or in its own frame when static
        std::vector<Vec2> points;     // a polygon's, as last built
        int layer = 0;
        uint32_t category = 1, mask = kAllLayers;
        uint32_t stamp = 0;
    };

    // What the poll before every step reads of a collider, packed together apart from the rest:
    // thousands of colliders are polled, and only their own fields and objects are touched.
    struct Watch {
        Collider* col;
        Object* obj;
        ColRec* rec;
        uint32_t shape[6] = {};  // kind, offset, size and radius as last built, bit for bit
        bool live = false;       // its fixtures stand for the collider (none if it has no area)
        bool trigger = false;    // as last built
        bool active = false;     // its object's activeInHierarchy, as of activityEpoch
    };

    static void shapeBits(const Collider& c, uint32_t out[6]) {
        out[0] = uint32_t(c.kind);
        std::memcpy(&out[1], &c.offset, sizeof(Vec2));
        std::memcpy(&out[3], &c.size, sizeof(Vec2));
        std::memcpy(&out[5], &c.radius, sizeof(float));
    }

    struct Shelf {
        b2Body* body;
        int count = 0;
    };

    struct BodyRec {
        Object* obj;
        Body* part;
        ObjectId id;
        size_t index = 0;             // in bodies
        b2Body* body = nullptr;
        std::vector<ColRec*> attached;
        // Where body and object last agreed, to tell our own write-back from a placement by others.
        WorldTransform synced;
        const Object* syncedParent = nullptr;
        float syncedLocalZ = 0;
        b2Vec2 writtenPos{0, 0};
        float writtenAngle = 0;
        // The rotation written back is the local angle at the last placement plus the turn since,
        // reversed under a mirrored parent so that mirrored objects turn the way their body does.
        float phi0 = 0, beta0 = 0, mirror = 1;
        Vec2 writtenVel{0, 0};
        float writtenAngVel = 0;
        // What Box2D was last given.
        float gravityScale = 1, linearDamping = 0, angularDamping = 0, mass = 1;
        bool fixedRotation = false, kinematic = false, enabled = true;
        bool active = true;           // its object's activeInHierarchy, as of activityEpoch
        bool massDirty = true;
        b2Vec2 force{0, 0};
        uint32_t stamp = 0;
    };

    struct Pair {
        int count = 0;          // touching fixture contacts between the two colliders
        bool pending = false;   // ended only because one side was rebuilt; may touch again this step
        uint64_t seq = 0;       // when it began: stays come in that order
        uint64_t beganStep = 0;
    };

    enum class EventKind { TriggerEnter, TriggerStay, Collision };
    struct Event {
        EventKind kind;
        ObjectId a, b;
        b2Vec2 va, vb;
        int pointCount = 0;
        b2Vec2 points[b2_maxManifoldPoints];
        Event(EventKind k, ObjectId a_, ObjectId b_, b2Vec2 va_, b2Vec2 vb_) : kind(k), a(a_), b(b_), va(va_), vb(vb_) {}
    };

    Scene& scene;
    std::unique_ptr<b2World> world;
    uint32_t masks[kLayerCount];
    std::vector<std::unique_ptr<ColRec>> cols;
    std::vector<Watch> watch;  // by the same index as cols
    uint64_t activityEpoch = 0;    // the scene's, when the colliders' activity was last read
    std::vector<BodyRec*> pushed;  // bodies given a force for this step
    std::vector<std::unique_ptr<Shelf>> shelves;
    std::vector<Shelf*> roomy;     // shelves with room
    std::vector<ColRec*> loose;    // static colliders on bodies of their own
    std::vector<ColRec*> idle;     // colliders without fixtures: disabled, inactive, or not built yet
    std::vector<std::unique_ptr<BodyRec>> bodies;
    // Touching pairs of colliders, solid ones and those with a trigger apart: stays walk the latter.
    using Pairs = std::unordered_map<PairKey, Pair, PairHash>;
    Pairs solidPairs, sensorPairs;
    // Fixture user data is a pointer-sized number, too small on 32-bit targets (the browser, older
    // phones) for a generation and an index, so fixtures carry a slot here that holds the packed id.
    // A freed slot reads 0, which names no object.
    std::vector<uint64_t> fixtureIds{0};
    std::vector<uintptr_t> freeTags;
    uintptr_t tagFor(ObjectId id) {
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
    void freeTag(uintptr_t t) {
        if (t == 0 || t >= fixtureIds.size()) return;
        fixtureIds[t] = 0;
        freeTags.push_back(t);
    }
    uint64_t idOf(b2Fixture* f) const {
        uintptr_t t = f->GetUserData().pointer;
        return t < fixtureIds.size() ? fixtureIds[t] : 0;
    }
    std::vector<std::pair<PairKey, bool>> pendingPairs;  // key, sensor
    std::vector<Event> events;
    std::vector<ObjectId> gather;  // colliders that a newly made body takes over
    uint32_t syncStamp = 0;
    uint64_t stepNo = 0;
    uint64_t pairSeq = 0;
    bool rebuilding = false;       // contacts ending now end only because a fixture is rebuilt

    explicit Impl(Scene& s) : scene(s), world(std::make_unique<b2World>(b2Vec2(0, -9.81f))) {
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

    ~Impl() override {
        for (auto& r : cols) r->col->physics = nullptr;
        for (auto& b : bodies) b->part->physics = nullptr;
        world->SetContactListener(nullptr);
        world->SetContactFilter(nullptr);
        world.reset();
    }

    static int clampLayer(int layer) { return std::clamp(layer, 0, kLayerCount - 1); }

    ColRec* recOf(uint64_t packed) const {
        Object* o = scene.get(unpack(packed));
        return o && o->collider() ? static_cast<ColRec*>(o->collider()->physics) : nullptr;
    }

    // ---- Box2D callbacks: they only record, never change the world ----

    // Box2D's filter bits are 16 wide; the 32 layers are decided here instead.
    bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override {
        ColRec* a = recOf(idOf(fa));
        ColRec* b = recOf(idOf(fb));
        if (!a || !b) return false;
        return (a->mask & b->category) != 0 && (a->category & b->mask) != 0;
    }

    void BeginContact(b2Contact* contact) override {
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

    void EndContact(b2Contact* contact) override {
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

    // ---- records ----

    ColRec& addColRec(Object& o) {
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

    Watch& watchOf(const ColRec& r) { return watch[r.index]; }

    void setLive(ColRec& r, bool live) {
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

    void removeColRec(ColRec& r) {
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

    template <class R> static void swapRemove(std::vector<std::unique_ptr<R>>& v, R& r) {
        size_t i = r.index;
        if (i != v.size() - 1) {
            std::swap(v[i], v.back());
            v[i]->index = i;
        }
        v.pop_back();
    }

    // Bodies resting on a static collider must notice when it moves or changes: Box2D leaves
    // contacts between static and sleeping bodies alone, so they would sleep on in mid-air.
    void wakeOver(const std::vector<b2Fixture*>& fixtures) {
        struct Waker : b2QueryCallback {
            bool ReportFixture(b2Fixture* f) override {
                if (f->GetBody()->GetType() == b2_dynamicBody) f->GetBody()->SetAwake(true);
                return true;
            }
        } waker;
        for (b2Fixture* f : fixtures) {
            b2AABB box;
            f->GetShape()->ComputeAABB(&box, f->GetBody()->GetTransform(), 0);
            world->QueryAABB(&waker, box);
        }
    }

    Shelf& takeShelf() {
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

    void releaseShelf(Shelf& s) {
        if (s.count-- == kShelfSize) roomy.push_back(&s);
    }

    void setLoose(ColRec& r, bool on) {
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
    void destroyFixtures(ColRec& r, bool keepPairs) {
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
    void refilter(ColRec& r) {
        for (b2Fixture* f : r.fixtures) f->Refilter();
    }

    void setLayer(ColRec& r, int layer) {
        r.layer = layer;
        r.category = 1u << layer;
        r.mask = masks[layer];
    }

    void snapshot(ColRec& r) {
        const Collider& c = *r.col;
        Watch& h = watchOf(r);
        shapeBits(c, h.shape);
        h.trigger = c.trigger();
        if (c.kind == ColliderKind::Polygon) r.points = c.points;
        else r.points.clear();
        setLayer(r, clampLayer(r.obj->layer()));
    }

    // Compared bit for bit and all at once: this runs for every collider before every step.
    static bool shapeChanged(const Watch& h) {
        const Collider& c = *h.col;
        uint32_t now[6];
        shapeBits(c, now);
        uint32_t diff = 0;
        for (int i = 0; i < 6; ++i) diff |= now[i] ^ h.shape[i];
        if (diff) return true;
        if (c.kind != ColliderKind::Polygon) return false;
        const std::vector<Vec2>& was = h.rec->points;
        return c.points.size() != was.size() ||
               (!was.empty() && std::memcmp(c.points.data(), was.data(), was.size() * sizeof(Vec2)) != 0);
    }

    BodyRec* hostFor(Object& o) {
        for (Object* p = &o; p; p = p->parent())
            if (p->body()) return &ensureBody(*p);
        return nullptr;
    }

    // Makes the fixtures of a collider that takes part, on its host body or its own static body.
    void build(ColRec& r) {
        Object& o = *r.obj;
        const Collider& c = *r.col;
        snapshot(r);
        BodyRec* host = hostFor(o);
        const WorldTransform& w = o.world();
        b2Transform xf = host ? host->body->GetTransform() : frameOf(w);
        r.frame = xf;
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
            b2BodyDef bd;
            bd.type = b2_staticBody;
            bd.position = xf.p;
            bd.angle = angleOf(w);
            body = r.staticBody = world->CreateBody(&bd);
        }
        b2FixtureDef fd;
        fd.friction = kFriction;
        fd.density = 1;  // settled against the body's mass before the step
        fd.isSensor = c.trigger();
        fd.userData.pointer = r.tag;
        auto add = [&](const b2Shape& s) {
            fd.shape = &s;
            r.fixtures.push_back(body->CreateFixture(&fd));
        };
        if (isCircle) add(circle);
        for (auto& p : polys) add(p);
        if (host) body->SetAwake(true);
        else wakeOver(r.fixtures);
    }

    // Brings one collider up to date with its object and its fields.
    void refresh(ColRec& r) {
        Object& o = *r.obj;
        const Collider& c = *r.col;
        const Watch& h = watchOf(r);
        if (!(c.enabled() && o.activeInHierarchy())) {
            if (h.live) destroyFixtures(r, false);
            return;
        }
        if (!h.live) {
            build(r);
            return;
        }
        if (c.trigger() != h.trigger) {  // what it touches begins anew as trigger or solid contact
            destroyFixtures(r, false);
            build(r);
            return;
        }
        BodyRec* host = hostFor(o);
        const WorldTransform& w = o.world();
        b2Transform xf = host ? host->body->GetTransform() : frameOf(w);
        bool moved = !host && (xf.p.x != r.frame.p.x || xf.p.y != r.frame.p.y || xf.q.s != r.frame.q.s ||
                               xf.q.c != r.frame.q.c);
        if (moved) r.movedStep = stepNo;
        if (host != r.host || shapeChanged(h) || !sameAffine(relativeTo(xf, w), r.m)) {
            destroyFixtures(r, true);
            build(r);
            return;
        }
        if (moved) {
            if (r.staticBody) {
                r.staticBody->SetTransform(xf.p, angleOf(w));
                r.frame = xf;
                for (b2ContactEdge* e = r.staticBody->GetContactList(); e; e = e->next) e->other->SetAwake(true);
                wakeOver(r.fixtures);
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

    // ---- bodies ----

    static float mirrorOf(const Object& o) {
        const Object* p = o.parent();
        if (!p) return 1;
        const WorldTransform& w = p->world();
        return w.a * w.d - w.b * w.c < 0 ? -1.0f : 1.0f;
    }

    void noteSynced(BodyRec& b) {
        b.synced = b.obj->world();
        b.syncedParent = b.obj->parent();
        b.syncedLocalZ = b.obj->localEuler().z;
        b.writtenPos = b.body->GetPosition();
        b.writtenAngle = b.body->GetAngle();
    }

    void placed(BodyRec& b) {
        b.phi0 = b.obj->localEuler().z;
        b.beta0 = b.body->GetAngle();
        b.mirror = mirrorOf(*b.obj);
        noteSynced(b);
    }

    BodyRec& ensureBody(Object& o) {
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
        b.enabled = bd.enabled;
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

    void destroyBody(BodyRec& b, bool keepPairs) {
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
    void bodyMoved(BodyRec& b) {
        const Object& o = *b.obj;
        if (sameWorld(o.world(), b.synced) && o.parent() == b.syncedParent && o.localEuler().z == b.syncedLocalZ)
            return;
        const WorldTransform& w = o.world();
        b.body->SetTransform({w.tx, w.ty}, angleOf(w));
        b.body->SetAwake(true);
        placed(b);
    }

    void applyMass(BodyRec& b) {
        b.massDirty = false;
        if (b.body->GetType() != b2_dynamicBody) return;
        float area = 0;
        for (b2Fixture* f = b.body->GetFixtureList(); f; f = f->GetNext()) {
            b2MassData md;
            f->GetShape()->ComputeMass(&md, 1.0f);
            area += md.mass;
        }
        float density = area > 0 ? std::max(b.part->mass, 1e-4f) / area : 0;
        for (b2Fixture* f = b.body->GetFixtureList(); f; f = f->GetNext()) f->SetDensity(density);
        b.body->ResetMassData();
        if (area <= 0) {
            // No collider left to weigh (an eater took it): Box2D would leave the body massless,
            // deaf to gravity and forces, so it keeps its own mass as a point.
            b2MassData md;
            md.mass = std::max(b.part->mass, 1e-4f);
            md.center = {0, 0};
            md.I = 0;
            b.body->SetMassData(&md);
        }
    }

    void pollBody(BodyRec& b, bool activity) {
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
        bool enabled = p.simulated && b.active;
        if (enabled != b.enabled) {
            b.enabled = enabled;
            body->SetEnabled(enabled);
        }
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

    void writeBack(BodyRec& b) {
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

    // ---- bringing the world up to date with the scene ----

    void colliderNoted(ObjectId id) {
        Object* o = scene.get(id);
        if (!o || !o->collider()) return;
        auto* r = static_cast<ColRec*>(o->collider()->physics);
        if (!r) r = &addColRec(*o);
        if (r->stamp == syncStamp) return;
        r->stamp = syncStamp;
        refresh(*r);
    }

    void drainGather() {
        // Building a collider can make the body it sits on, which gathers more colliders.
        for (size_t i = 0; i < gather.size(); ++i) colliderNoted(gather[i]);
        gather.clear();
    }

    void takeMoved() {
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
    void sync() {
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
    // placements, and colliders that have come to take part. Those that stopped taking part are
    // told apart by the query itself; fields of the shape changed in place wait for the step.
    void catchUp() {
        takeMoved();
        bool activity = scene.activityEpoch() != activityEpoch;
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
        for (auto& b : bodies) {
            bool enabled = b->part->simulated && (activity ? b->obj->activeInHierarchy() : b->active);
            if (enabled != b->enabled) {
                b->enabled = enabled;
                b->body->SetEnabled(enabled);
            }
        }
    }

    b2Vec2 velocityOf(uint64_t packed) const {
        ColRec* r = recOf(packed);
        if (!r) return {0, 0};
        if (r->host) return r->host->body->GetLinearVelocity();
        return {0, 0};
    }

    // Static colliders that have stood still a while go back on a shelf.
    void settle() {
        for (size_t i = loose.size(); i-- > 0;) {
            ColRec& r = *loose[i];
            if (stepNo - r.movedStep < kSettleSteps) continue;
            setLoose(r, false);
            if (!r.staticBody) continue;
            destroyFixtures(r, true);
            build(r);
        }
    }

    void step(float dt) {
        sync();
        settle();
        for (auto& b : bodies) {
            if (b->force.x != 0 || b->force.y != 0) {
                if (b->enabled) {
                    b->body->ApplyForceToCenter(b->force, true);
                    pushed.push_back(b.get());
                } else {
                    b->force = {0, 0};
                }
            }
        }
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

    void deliver(const Event& e, ObjectId selfId, ObjectId otherId, b2Vec2 vSelf, b2Vec2 vOther) {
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

    void deliverEvents() {
        std::vector<Event> now = std::exchange(events, {});
        for (const Event& e : now) {
            if (!scene.get(e.a) || !scene.get(e.b)) continue;
            deliver(e, e.a, e.b, e.va, e.vb);
            deliver(e, e.b, e.a, e.vb, e.va);
        }
    }

    // ---- queries ----

    bool takesPart(Object* o, uint32_t mask) const {
        if (!o || !o->activeInHierarchy()) return false;
        const Collider* c = o->collider();
        return c && c->enabled() && c->physics && (mask & (1u << clampLayer(o->layer())));
    }

    static bool nearer(const Object& a, const Object& b) {
        float za = a.world().z, zb = b.world().z;
        return za < zb || (za == zb && a.serial() > b.serial());
    }

    template <class F> void query(const b2AABB& box, F&& f) {
        struct Cb : b2QueryCallback {
            F* f;
            bool ReportFixture(b2Fixture* fx) override {
                (*f)(fx);
                return true;
            }
        } cb;
        cb.f = &f;
        world->QueryAABB(&cb, box);
    }
};

Physics::Physics(Scene& scene) : impl_(std::make_unique<Impl>(scene)) {}

Physics::~Physics() = default;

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

void Physics::deliverEvents() { impl_->deliverEvents(); }

Collider* Physics::queryPoint(Vec2 p, uint32_t mask, float minDepth, float maxDepth,
                              const std::function<bool(Object&)>& accept) {
    Impl& m = *impl_;
    m.catchUp();
    b2Vec2 at{p.x, p.y};
    b2AABB box;
    box.lowerBound = {p.x - kQueryHalfSize, p.y - kQueryHalfSize};
    box.upperBound = {p.x + kQueryHalfSize, p.y + kQueryHalfSize};
    Object* best = nullptr;
    m.query(box, [&](b2Fixture* f) {
        Object* o = m.scene.get(unpack(m.idOf(f)));
        if (!m.takesPart(o, mask) || (best && !Impl::nearer(*o, *best)) || !f->TestPoint(at)) return;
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
        if (std::find(hits.begin(), hits.end(), o) != hits.end()) return;  // a collider of several pieces
        if (!b2TestOverlap(&circle, 0, f->GetShape(), 0, identity, f->GetBody()->GetTransform())) return;
        hits.push_back(o);
    });
    std::sort(hits.begin(), hits.end(), [](Object* a, Object* b) { return Impl::nearer(*a, *b); });
    std::vector<Collider*> out;
    out.reserve(hits.size());
    for (Object* o : hits) out.push_back(o->collider());
    return out;
}

Object* Physics::ownerOf(const Collider* c) const {
    if (!c) return nullptr;
    if (c->physics) return impl_->scene.get(static_cast<const Impl::ColRec*>(c->physics)->id);
    Object* found = nullptr;
    impl_->scene.forEachObject([&](Object& o) {
        if (!found && o.collider() == c) found = &o;
    });
    return found;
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
