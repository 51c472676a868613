/*
 * Keeps one node of the scene's object tree: its placement, its activity and its attached
 * components. Local position, rotation and scale are the stored values; the world transform is a
 * cache that markDirty invalidates for the whole subtree and world() rebuilds on the next read,
 * asking the parents first. Whether an object is active in the hierarchy is cached too, and
 * refreshed when its own switch or its parent changes. Edits that matter elsewhere are reported to
 * the scene, which every object reaches through scene_.
 */
#include "object.h"

#include <cmath>

#include "animator.h"
#include "behaviour.h"
#include "particles.h"
#include "physics.h"
#include "scene.h"

namespace wl {

ObjectRef::ObjectRef(Object* o) : scene_(o ? &o->scene() : nullptr), id_(o ? o->id() : ObjectId{}) {}

// Holds an id, not a pointer, so each call asks the scene afresh; the scene must outlive the
// reference.
Object* ObjectRef::get() const { return scene_ ? scene_->get(id_) : nullptr; }

// Solves the 2x2 system by its determinant. With a = d = 2, b = c = 0 and tx = 1, ty = 0, the
// point (5, 4) gives (2, 2). A transform flattened to zero scale has no inverse and yields the
// origin.
Vec2 WorldTransform::inverseApply(Vec2 p) const {
    float det = a * d - b * c;
    if (det == 0) return {0, 0};
    float x = p.x - tx, y = p.y - ty;
    return {(d * x - c * y) / det, (-b * x + a * y) / det};
}

float WorldTransform::rotationZ() const { return wrapDegrees(std::atan2(b, a) * kRadToDeg); }

Vec2 WorldTransform::scale() const {
    float sx = std::sqrt(a * a + b * b);
    float sy = std::sqrt(c * c + d * d);
    // A mirror is always booked on y: a = -1, d = 1 reads as scale (1, -1), which together with
    // the 180 degrees from rotationZ describes the same transform.
    if (a * d - b * c < 0) sy = -sy;
    return {sx, sy};
}

Object::Object(Scene& scene, ObjectId id, uint64_t serial, std::string name)
    : scene_(&scene), id_(id), serial_(serial), name_(std::move(name)) {}

Object::~Object() = default;

void Object::setTag(std::string t) {
    if (t == tag_) return;
    std::string old = std::move(tag_);
    tag_ = std::move(t);
    scene_->noteTagChange(*this, old);
}

void Object::setLayer(int layer) {
    layer_ = layer;
    scene_->noteMoved(*this);  // the physics refreshes the contact filter with the placement
}

void Object::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    refreshActivity();
    scene_->noteActivityChange();
}

// Only the subtrees whose answer flips are walked: below an object whose answer stays, every
// descendant's answer stays too. A stack rather than recursion, since a tree may be a deep chain.
void Object::refreshActivity() {
    std::vector<Object*> stack{this};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        // Reads the parent's cached answer, so a parent must be settled before its children are
        // looked at; they are pushed only after its own value is stored.
        bool now = o->active_ && !o->destroyed_ && (!o->parent_ || o->parent_->activeInHierarchy_);
        if (now == o->activeInHierarchy_) continue;
        o->activeInHierarchy_ = now;
        for (Object* c : o->children_) stack.push_back(c);
    }
}

bool Object::isDescendantOf(const Object* ancestor) const {
    for (const Object* o = parent_; o; o = o->parent_)
        if (o == ancestor) return true;
    return false;
}

void Object::setParent(Object* parent, bool keepWorld) {
    // Hanging an object under itself or its own descendant would close a loop and the walks up the
    // parents would never end, so such a call does nothing.
    if (parent == parent_ || parent == this || (parent && parent->isDescendantOf(this))) return;
    // Copied before the link changes, because afterwards the old placement can no longer be
    // derived.
    WorldTransform w = world();
    if (parent_) {
        auto& siblings = parent_->children_;
        std::erase(siblings, this);
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    refreshActivity();
    scene_->noteActivityChange();
    if (keepWorld) {
        WorldTransform p = parent_ ? parent_->world() : WorldTransform{};
        Vec2 local = p.inverseApply({w.tx, w.ty});
        Vec2 ps = p.scale();
        Vec2 ws = w.scale();
        localPos_ = {local.x, local.y, w.z - p.z};
        localRot_ = {w.rotX - p.rotX, w.rotY - p.rotY, w.rotationZ() - p.rotationZ()};
        // A world scale of 3 under a parent scaled by 2 becomes 1.5 locally; a parent scale of
        // zero gives 0 instead of a division by zero.
        localScale_ = {ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0,
                       p.scaleZ != 0 ? w.scaleZ / p.scaleZ : 0};
        localRot_.z = wrapDegrees(localRot_.z);
    }
    markDirty();
}

// Walks relative to this object, even with a leading slash: "../a//b" goes to the parent, its
// child a, skips the empty part, then takes b. An empty path returns the object itself, and
// climbing above the root returns null. Among children of the same name the first one not
// destroyed wins.
Object* Object::find(std::string_view path) const {
    const Object* at = this;
    while (!path.empty() && at) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") { at = at->parent_; continue; }
        const Object* next = nullptr;
        for (auto* c : at->children_)
            if (!c->destroyed_ && c->name_ == part) { next = c; break; }
        at = next;
    }
    return const_cast<Object*>(at);
}

// Descendants derive their world transforms from this one, so all are invalidated. An object
// already dirty is not skipped: its version still rises.
void Object::markDirty() {
    ++version_;
    if (collider_ || body_) scene_->noteMoved(*this);
    dirty_ = true;
    for (auto* c : children_) c->markDirty();
}

void Object::recompute() const {
    WorldTransform p = parent_ ? parent_->world() : WorldTransform{};
    float r = localRot_.z * kDegToRad;
    float cs = std::cos(r), sn = std::sin(r);
    // local linear part: rotation times scale
    float la = cs * localScale_.x, lb = sn * localScale_.x;
    float lc = -sn * localScale_.y, ld = cs * localScale_.y;
    WorldTransform w;
    // An upright object is still carried around by its parent's turn, since its position goes
    // through the full transform below, but keeps its own angle. Under a parent turned 90 degrees
    // and scaled by 2, an unturned child gets a = d = 2 and b = c = 0.
    if (upright_) {
        // The parents' scale along the world axes, without their turn.
        float sx = std::hypot(p.a, p.b), sy = std::hypot(p.c, p.d);
        if (p.a * p.d - p.b * p.c < 0) sx = -sx;
        w.a = sx * la;
        w.b = sy * lb;
        w.c = sx * lc;
        w.d = sy * ld;
    } else {
        w.a = p.a * la + p.c * lb;
        w.b = p.b * la + p.d * lb;
        w.c = p.a * lc + p.c * ld;
        w.d = p.b * lc + p.d * ld;
    }
    Vec2 t = p.apply({localPos_.x, localPos_.y});
    w.tx = t.x;
    w.ty = t.y;
    w.z = p.z + localPos_.z * p.scaleZ;
    // Turns about x and y are only summed down the tree; they do not enter the flat 2D matrix.
    w.rotX = p.rotX + localRot_.x;
    w.rotY = p.rotY + localRot_.y;
    w.scaleZ = p.scaleZ * localScale_.z;
    world_ = w;
    dirty_ = false;
}

// The reference points at the cache, so a read after a later move overwrites what it shows; copy
// it to keep an old placement.
const WorldTransform& Object::world() const {
    if (dirty_) recompute();
    return world_;
}

Vec3 Object::position() const {
    const auto& w = world();
    return {w.tx, w.ty, w.z};
}

void Object::setPosition(Vec3 p) {
    WorldTransform pw = parent_ ? parent_->world() : WorldTransform{};
    Vec2 local = pw.inverseApply({p.x, p.y});
    // Undoes the depth step of recompute: parent depth 1 and depth scale 2 turn a wanted 5 into a
    // local 2.
    localPos_ = {local.x, local.y, pw.scaleZ != 0 ? (p.z - pw.z) / pw.scaleZ : 0};
    markDirty();
}

Vec3 Object::euler() const {
    const auto& w = world();
    return {wrapDegrees(w.rotX), wrapDegrees(w.rotY), w.rotationZ()};
}

void Object::setEuler(Vec3 r) {
    WorldTransform pw = parent_ ? parent_->world() : WorldTransform{};
    localRot_ = {r.x - pw.rotX, r.y - pw.rotY, wrapDegrees(r.z - pw.rotationZ())};
    markDirty();
}

Vec3 Object::lossyScale() const {
    const auto& w = world();
    Vec2 s = w.scale();
    return {s.x, s.y, w.scaleZ};
}

Sprite& Object::addSprite() {
    if (!sprite_) sprite_ = std::make_unique<Sprite>();
    return *sprite_;
}

void Collider::setTrigger(bool t) {
    if (t == trigger_) return;
    trigger_ = t;
    if (owner_) owner_->colliderEdited();
}

void Collider::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    if (owner_) owner_->colliderEdited();
}

Collider& Object::addCollider() {
    if (!collider_) collider_ = std::make_unique<Collider>();
    collider_->owner_ = this;
    scene_->noteMoved(*this);
    return *collider_;
}

Body& Object::addBody() {
    if (!body_) body_ = std::make_unique<Body>();
    scene_->noteMoved(*this);
    return *body_;
}

AudioSource& Object::addAudio() {
    if (!audio_) {
        audio_ = std::make_unique<AudioSource>();
        // Reported only on creation, so repeated calls do not register the object again.
        scene_->noteAudio(*this);
    }
    return *audio_;
}

// Replaces and destroys an earlier animator, so references to it go stale. The argument must not
// be null.
Animator& Object::addAnimator(std::unique_ptr<Animator> a) {
    if (!animator_) scene_->noteAnimated(*this);
    animator_ = std::move(a);
    animator_->attach(*this);
    return *animator_;
}

ParticleEmitter& Object::addParticles(std::unique_ptr<ParticleEmitter> p) {
    if (!particles_) scene_->noteEmitter(*this);
    particles_ = std::move(p);
    return *particles_;
}

void Object::removeCollider() {
    if (!collider_) return;
    // The physics lets go while the collider still exists; only then is it destroyed.
    scene_->physics().forget(*this);
    collider_.reset();
    scene_->noteMoved(*this);
}

void Object::colliderEdited() {
    if (collider_) scene_->noteMoved(*this);
}

void Object::removeBody() {
    if (!body_) return;
    scene_->physics().forget(*this);
    body_.reset();
    // The colliders beneath go back to standing still on their own.
    markDirty();
}

Behaviour& Object::addBehaviour(std::unique_ptr<Behaviour> b) {
    // The owner is set before the scene hears of the behaviour. The returned reference survives
    // later additions, as the vector moves only the pointers.
    b->object_ = this;
    behaviours_.push_back(std::move(b));
    scene_->noteBehaviour(*behaviours_.back());
    return *behaviours_.back();
}

}  // namespace wl
