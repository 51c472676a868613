#pragma once
// What the physics files share and nothing else includes: the one record of the Box2D world
// behind Physics, its records of colliders and bodies, and the small conversions between our
// placements and Box2D's. Each concept's code lives in its own file beside this one:
//   shapes.cpp    hulls and Box2D shapes made from the content's colliders
//   colliders.cpp collider records, fixture tags and the shared static bodies ("shelves")
//   bodies.cpp    Body parts and their Box2D bodies, written back after a step
//   sync.cpp      bringing Box2D up to date with the scene's transforms and flags
//   step.cpp      the world, its step, contact callbacks and the buffered events
//   queries.cpp   point and circle queries
#ifndef WOODLAND_PLATFORM_INTERNAL
#error "the physics' internals and Box2D are private to the platform library: include platform/physics.h"
#endif
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/behaviour.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace wl {
namespace phys {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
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

inline uint64_t pack(ObjectId id) { return (uint64_t(id.generation) << 32) | id.index; }
inline ObjectId unpack(uint64_t v) { return {uint32_t(v & 0xFFFFFFFFu), uint32_t(v >> 32)}; }

inline Vec2 toVec(b2Vec2 v) { return {v.x, v.y}; }

// From a collider's local units into the frame of the Box2D body it sits on.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    b2Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
};

inline bool close(float x, float y, float tol) { return std::fabs(x - y) <= tol * std::max(1.0f, std::fabs(x)); }

inline bool sameAffine(const Affine& m, const Affine& n) {
    return close(m.a, n.a, kLinearTolerance) && close(m.b, n.b, kLinearTolerance) &&
           close(m.c, n.c, kLinearTolerance) && close(m.d, n.d, kLinearTolerance) &&
           close(m.tx, n.tx, kTranslationTolerance) && close(m.ty, n.ty, kTranslationTolerance);
}

inline bool sameWorld(const WorldTransform& w, const WorldTransform& v) {
    return w.a == v.a && w.b == v.b && w.c == v.c && w.d == v.d && w.tx == v.tx && w.ty == v.ty;
}

inline float angleOf(const WorldTransform& w) { return std::atan2(w.b, w.a); }

inline b2Transform frameOf(const WorldTransform& w) {
    b2Transform xf;
    xf.Set({w.tx, w.ty}, angleOf(w));
    return xf;
}

// The same frame without trigonometry: the rotation is the matrix's first column, normalised.
inline b2Transform frameFromMatrix(const WorldTransform& w) {
    b2Transform xf;
    xf.p = {w.tx, w.ty};
    float len = std::sqrt(w.a * w.a + w.b * w.b);
    if (len > 0 && std::isfinite(len)) {
        xf.q.c = w.a / len;
        xf.q.s = w.b / len;
    } else {
        xf.q.SetIdentity();
    }
    return xf;
}

// A world placement seen from the frame xf.
inline Affine relativeTo(const b2Transform& xf, const WorldTransform& w) {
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

// The convex hull of the welded points, counter-clockwise; empty when it has no area to speak of.
std::vector<b2Vec2> hull(const std::vector<b2Vec2>& in);
// A convex outline as Box2D polygons of at most 8 corners: a fan of pieces when it has more.
void addPolygons(const std::vector<b2Vec2>& outline, std::vector<b2PolygonShape>& out);

struct PairKey {
    uint64_t lo, hi;
    friend bool operator==(const PairKey&, const PairKey&) = default;
};
struct PairHash {
    size_t operator()(const PairKey& k) const { return size_t(k.lo * 0x9E3779B97F4A7C15ull ^ (k.hi + (k.hi << 17))); }
};
inline PairKey keyOf(uint64_t a, uint64_t b) { return a < b ? PairKey{a, b} : PairKey{b, a}; }

}  // namespace phys

using namespace phys;

constexpr int kShapeWords = 9;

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
        float placedA = 1, placedB = 0;  // static: the first column of its matrix then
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
        uint32_t shape[kShapeWords] = {};  // kind, offset, size, radius and material as last built, bit for bit
        bool live = false;       // its fixtures stand for the collider (none if it has no area)
        bool trigger = false;    // as last built
        bool active = false;     // its object's activeInHierarchy, as of activityEpoch
    };
    static void shapeBits(const Collider& c, uint32_t out[kShapeWords]);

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
        bool fixedRotation = false, kinematic = false;
        bool enabled = true;          // its Box2D body takes part (change it through setEnabled)
        size_t offIndex = SIZE_MAX;   // in offBodies, while it does not
        bool active = true;           // its object's activeInHierarchy, as of activityEpoch
        bool massDirty = true;
        b2Vec2 force{0, 0};
        uint32_t stamp = 0;
        // Where the body was before the last step (or where it was placed since): drawing
        // interpolates from here to where the step left it.
        b2Vec2 drawFrom{0, 0};
        float drawFromAngle = 0;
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
    // Bodies switched off in Box2D (not simulated, or inactive): a query looks only at these to
    // see which are back, never at every body.
    std::vector<BodyRec*> offBodies;
    uint64_t caughtUpEpoch = 0;    // the scene's activity epoch at the last catch-up
    // Touching pairs of colliders, solid ones and those with a trigger apart: stays walk the latter.
    using Pairs = std::unordered_map<PairKey, Pair, PairHash>;
    Pairs solidPairs, sensorPairs;
    // Fixture user data is a pointer-sized number, too small on 32-bit targets (the browser, older
    // phones) for a generation and an index, so fixtures carry a slot here that holds the packed id.
    // A freed slot reads 0, which names no object.
    std::vector<uint64_t> fixtureIds{0};
    std::vector<uintptr_t> freeTags;
    uintptr_t tagFor(ObjectId id);
    void freeTag(uintptr_t t);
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
    bool continuous = false;       // the time-of-impact pass in every step, not only for fast bullets
    bool rebuilding = false;       // contacts ending now end only because a fixture is rebuilt

    // The world and its step (step.cpp).
    explicit Impl(Scene& s);
    ~Impl() override;

    static int clampLayer(int layer) { return std::clamp(layer, 0, kLayerCount - 1); }

    ColRec* recOf(uint64_t packed) const {
        Object* o = scene.get(unpack(packed));
        return o && o->collider() ? static_cast<ColRec*>(o->collider()->physics) : nullptr;
    }

    // Box2D callbacks: they only record, never change the world (step.cpp).
    bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override;
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;

    // Collider records, tags and shelves (colliders.cpp); shapes (shapes.cpp).
    ColRec& addColRec(Object& o);

    Watch& watchOf(const ColRec& r) { return watch[r.index]; }
    void setLive(ColRec& r, bool live);
    void removeColRec(ColRec& r);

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
    // Its boxes are noted, grouped by the topmost object above it, and looked at before the step.
    void wakeOver(const ColRec& r);
    void flushWakes();
    struct WakeBox {
        const Object* group;
        b2AABB box;
    };
    std::vector<WakeBox> wakeBoxes;
    bool someBodySleeps();
    uint32_t sleepersStamp = UINT32_MAX;
    bool sleepers = false;
    Shelf& takeShelf();
    void releaseShelf(Shelf& s);
    void setLoose(ColRec& r, bool on);
    void destroyFixtures(ColRec& r, bool keepPairs);
    void refilter(ColRec& r);
    void setLayer(ColRec& r, int layer);
    void snapshot(ColRec& r);
    static bool shapeChanged(const Watch& h);
    BodyRec* hostFor(Object& o);
    void build(ColRec& r);
    void appear(ColRec& r);
    void refresh(ColRec& r);

    // Bodies (bodies.cpp).
    static float mirrorOf(const Object& o);
    void noteSynced(BodyRec& b);
    void placed(BodyRec& b);
    BodyRec& ensureBody(Object& o);
    void destroyBody(BodyRec& b, bool keepPairs);
    void setEnabled(BodyRec& b, bool enabled);
    void leaveOffBodies(BodyRec& b);
    void bodyMoved(BodyRec& b);
    void applyMass(BodyRec& b);
    void pollBody(BodyRec& b, bool activity);
    void writeBack(BodyRec& b);

    // Bringing the world up to date with the scene (sync.cpp).
    void colliderNoted(ObjectId id);
    void drainGather();
    void takeMoved();
    void sync();
    void catchUp();

    // The step and its events (step.cpp).
    b2Vec2 velocityOf(uint64_t packed) const;
    static bool outrunsItself(const BodyRec& b, float dt);
    void settle();
    void step(float dt);
    void deliver(const Event& e, ObjectId selfId, ObjectId otherId, b2Vec2 vSelf, b2Vec2 vOther);
    void deliverEvents();

    // Queries (queries.cpp).
    bool takesPart(Object* o, uint32_t mask) const;
    static bool nearer(const Object& a, const Object& b);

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

}  // namespace wl
