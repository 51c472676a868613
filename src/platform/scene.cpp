#include "scene.h"

#include <algorithm>
#include <cmath>

#include "animator.h"
#include "audio.h"
#include "particles.h"
#include "physics.h"
#include "resources.h"

namespace wl {

namespace {
constexpr double kWaitEpsilon = 1e-6;  // float frame times add up to a hair under whole waits
constexpr float kAnyDepth = 1e30f;
// A child's fingertip, in points (CSS pixels on a phone): a thing drawn smaller than this still
// takes the presses within half of it, where nothing else lies.
constexpr float kFingertipPoints = 48;
constexpr int kReachHalvings = 10;  // the nearest found to a thousandth of the reach

// The smaller side of the object's collider in world units, at the object's scale.
float smallerSide(const Object& o) {
    const Collider& c = *o.collider();
    Vec3 scale = o.lossyScale();
    float sx = std::fabs(scale.x), sy = std::fabs(scale.y);
    switch (c.kind) {
        case ColliderKind::Circle:
            return 2 * c.radius * std::max(sx, sy);
        case ColliderKind::Box:
            return std::min(c.size.x * sx, c.size.y * sy);
        case ColliderKind::Polygon: {
            if (c.points.empty()) return 0;
            Vec2 lo = c.points[0], hi = c.points[0];
            for (Vec2 p : c.points) {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
            }
            return std::min((hi.x - lo.x) * sx, (hi.y - lo.y) * sy);
        }
    }
    return 0;
}
}

size_t detail::nextClassStateId() {
    static size_t next = 0;
    return next++;
}

Scene::Scene(Resources& resources, Audio& audio, Store& store, uint64_t seed)
    : resources_(resources), audio_(audio), store_(store), random_(seed) {
    physics_ = std::make_unique<Physics>(*this);
}

Scene::~Scene() {
    for (auto& e : routines_) e->routine.reset();  // coroutine frames may refer to behaviours
    routines_.clear();
    for (auto& s : slots_)
        if (s.object) {
            // Done while the object still exists, because both physics and audio are handed parts
            // of it.
            physics_->forget(*s.object);
            if (s.object->audio()) audio_.stop(*s.object->audio());
        }
    slots_.clear();
}

Object& Scene::create(std::string name, Object* parent) {
    uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = uint32_t(slots_.size());
        slots_.push_back({});
    }
    Slot& s = slots_[index];
    // Raised each time the slot is taken, so an id kept from its former object stops matching. If
    // the id {3, 1} was freed and slot 3 is used again, the new object is {3, 2} and get({3, 1})
    // gives null.
    s.generation++;
    s.object = std::make_unique<Object>(*this, ObjectId{index, s.generation}, nextSerial_++, std::move(name));
    Object& o = *s.object;
    order_.push_back(&o);
    // Appending keeps the list sorted by serial, since the newest object has the highest one.
    // noteTagChange needs that order for its binary search.
    byTag_[o.tag()].push_back(&o);
    ++live_;
    if (parent) o.setParent(parent, false);
    return o;
}

Object* Scene::get(ObjectId id) const {
    if (id.generation == 0 || id.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[id.index];
    // A destroyed object stays in its slot until the next flush, so the flag is tested too: its id
    // gives null from the moment of destroy.
    if (s.generation != id.generation || !s.object || s.object->destroyed_) return nullptr;
    return s.object.get();
}

void Scene::destroy(Object& o, double delay) {
    if (o.destroyed_) return;
    if (delay > 0) {
        // Keeps the id rather than the pointer, since the object may be destroyed and freed by
        // other means before its time. At time 10 a delay of 2 is due at 12.
        delayed_.push_back({o.id(), time_ + delay});
        return;
    }
    // Gone at once for every handle, query and routine; freed at the next safe point.
    std::vector<Object*> stack{&o};
    while (!stack.empty()) {
        Object* x = stack.back();
        stack.pop_back();
        x->destroyed_ = true;
        x->activeInHierarchy_ = false;  // the whole subtree goes, so no walk from here is needed
        noteActivityChange();
        --live_;
        for (auto& b : x->behaviours_) stopRoutines(*b, nullptr);
        // A loop on a destroyed object would otherwise play for ever.
        if (x->audio()) audio_.stop(*x->audio());
        for (auto* c : x->children_) stack.push_back(c);
    }
    // Only the top of the subtree is listed; flushDestroyed finds the rest through the child
    // links, which are left in place until then.
    pendingFree_.push_back(&o);
}

std::vector<Object*> Scene::findActiveByTag(const std::string& tag) const {
    std::vector<Object*> out;
    auto it = byTag_.find(tag);
    if (it == byTag_.end()) return out;
    for (auto* o : it->second)
        if (o->activeInHierarchy()) out.push_back(o);
    return out;
}

int Scene::countActiveByTag(const std::string& tag) const {
    auto it = byTag_.find(tag);
    if (it == byTag_.end()) return 0;
    int n = 0;
    for (auto* o : it->second) n += o->activeInHierarchy() ? 1 : 0;
    return n;
}

const std::vector<Object*>& Scene::tagged(const std::string& tag) const {
    static const std::vector<Object*> none;
    auto it = byTag_.find(tag);
    return it == byTag_.end() ? none : it->second;
}

Object* Scene::findByName(const std::string& name) const {
    // In order of creation, so of several objects with the same name the oldest living one is
    // returned.
    for (auto* o : order_)
        if (o && !o->destroyed_ && o->name() == name) return o;
    return nullptr;
}

Behaviour* Scene::findBehaviour(const std::string& className) const {
    for (auto* b : behaviours_)
        if (!b->object_->destroyed_ && className == b->className()) return b;
    return nullptr;
}

void Scene::noteTagChange(Object& o, const std::string& oldTag) {
    if (auto it = byTag_.find(oldTag); it != byTag_.end()) std::erase(it->second, &o);
    auto& list = byTag_[o.tag()];
    // Puts the object back in order of serial: an object with serial 5 joining a list of 2 and 9
    // goes between them. Queries by tag thus give the same order whenever the tag was set.
    auto at = std::lower_bound(list.begin(), list.end(), &o,
                               [](const Object* a, const Object* b) { return a->serial() < b->serial(); });
    list.insert(at, &o);
}

void Scene::noteMoved(Object& o) { moved_.push_back(o.id()); }

// Hands the list over and leaves an empty one, so each move is reported once. An object that moved
// twice is in it twice, and one destroyed since then gives null from get.
std::vector<ObjectId> Scene::takeMoved() { return std::exchange(moved_, {}); }

void Scene::noteBehaviour(Behaviour& b) { behaviours_.push_back(&b); }

void Scene::addRoutine(std::unique_ptr<RoutineEntry> e) {
    routines_.push_back(std::move(e));
    // The vector may grow while this routine runs, so keep the entry itself, not a reference into it.
    RoutineEntry* entry = routines_.back().get();
    entry->routine.handle().promise().scene = this;
    // Runs the routine at once, inside the caller, up to its first wait. One that never waits has
    // ended when this returns.
    resume(*entry);
}

void Scene::resume(RoutineEntry& e) {
    auto h = e.routine.handle();
    // The old wait is cleared before the routine runs, because the next one writes its own here.
    // Left in place, an old condition would also keep alive whatever it captured.
    h.promise().wait = Routine::Wait::None;
    h.promise().condition = nullptr;
    // While this is set stopRoutines leaves the coroutine frame alone, since destroying a frame
    // that is executing is undefined. It only sets dead, and the frame is destroyed below once
    // control is back.
    e.running = true;
    e.routine.resume();
    e.running = false;
    if (e.dead || h.done()) {
        e.dead = true;
        e.routine.reset();
    }
}

void Scene::stopRoutines(Behaviour& owner, const std::string* name) {
    for (auto& e : routines_) {
        // A null name matches every routine of the owner, which is how destroy ends them all.
        if (e->dead || e->owner != &owner || (name && e->name != *name)) continue;
        e->dead = true;
        if (!e->running) e->routine.reset();  // a routine that stops itself ends when it next suspends
    }
}

bool Scene::hasRoutine(const Behaviour& owner, const std::string& name) const {
    for (auto& e : routines_)
        if (!e->dead && e->owner == &owner && e->name == name) return true;
    return false;
}

// ---- the frame ----

void Scene::frame(double dt) {
    ++frame_;
    dt_ = dt;
    time_ += dt;
    // Objects destroyed in a phase are gone before the next one starts.
    runPhysics(dt);
    input_.beginFrame(camera_.screenWidth(), camera_.screenHeight());
    startAndUpdate();
    flushDestroyed();
    dispatchPointer();
    flushDestroyed();
    resumeRoutines();
    flushDestroyed();
    advanceParticles();
    flushDestroyed();
    advanceAnimators();
    runDelayedDestroys();
    flushDestroyed();
}

void Scene::advanceParticles() {
    for (size_t i = 0, n = emitters_.size(); i < n; ++i) {
        Object* o = emitters_[i];
        if (o->activeInHierarchy()) o->particles()->advance(*o, float(dt_));
    }
}

void Scene::advanceAnimators() {
    bool rested = false;
    for (size_t i = 0, n = animated_.size(); i < n; ++i) {
        Object* o = animated_[i];
        if (!o->activeInHierarchy()) continue;
        Animator* a = o->animator();
        a->advance(*o, float(dt_));
        if (a->resting()) {
            a->listed = false;
            rested = true;
        }
    }
    if (rested) std::erase_if(animated_, [](Object* o) { return !o->animator()->listed; });
}

void Scene::runPhysics(double dt) {
    // The cap limits how many steps one long frame can cause; time beyond it is dropped. With a
    // step of 0.02, a frame of 0.05 runs two steps and leaves 0.01 for the next.
    physicsAccumulator_ += std::min(dt, kMaxFrame);
    // The small allowance lets a step run when rounding leaves the sum just under it. The
    // remainder can then be slightly negative, which drawMatrix evens out.
    while (physicsAccumulator_ >= fixedStep_ - 1e-9) {
        physicsAccumulator_ -= fixedStep_;
        size_t n = behaviours_.size();
        for (size_t i = 0; i < n; ++i) {
            Behaviour* b = behaviours_[i];
            if (b->started_ && b->enabled_ && b->object_->activeInHierarchy()) b->fixedUpdate();
        }
        // Objects destroyed in fixedUpdate leave physics before the step, and those destroyed by
        // event handlers leave before the next one.
        flushDestroyed();
        physics_->step(float(fixedStep_));
        physics_->deliverEvents();
        flushDestroyed();
    }
}

// Before the behaviours start, so that a behaviour's start finds its sound already playing.
void Scene::startAudio() {
    if (audioToStart_.empty()) return;
    std::erase_if(audioToStart_, [this](Object* o) {
        if (o->destroyed_) return true;
        // An inactive object stays listed, so its sound starts in the first frame that finds it
        // active.
        if (!o->activeInHierarchy()) return false;
        // A looping sound is started without a log entry; one that plays once is logged.
        if (o->audio()->playOnStart) audio_.play(*o->audio(), o->audio()->loop ? Audio::Logged::No : Audio::Logged::Yes);
        return true;
    });
}

WorldTransform Scene::drawMatrix(const Object& o) const {
    // The time left over, as a share of a step, tells physics how far to draw between steps: 0.005
    // left of 0.02 gives 0.25.
    return physics_->drawTransform(o, float(std::max(physicsAccumulator_, 0.0) / fixedStep_));
}

void Scene::startAndUpdate() {
    startAudio();
    size_t n = behaviours_.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i];
        if (!b->started_ && b->enabled_ && b->object_->activeInHierarchy()) {
            // Set before the call, so start runs once even if it leads back here.
            b->started_ = true;
            b->start();
        }
    }
    // Counted again, but a behaviour added by a start above has not started itself, so it is
    // passed over until the next frame. All the starts of a frame come before its first update.
    n = behaviours_.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i];
        if (b->started_ && b->enabled_ && b->object_->activeInHierarchy()) b->update();
    }
}

void Scene::callHandlers(Object& o, PointerEvent ev) {
    // Copy: a handler may add bindings or destroy the object.
    std::vector<std::function<void()>> calls;
    for (auto& bnd : o.bindings_)
        if (bnd.event == ev && bnd.handler) calls.push_back(bnd.handler);
    // The copies run to the end even if one of them destroys the object, whose memory stays valid
    // until the flush after this phase.
    for (auto& c : calls) c();
}

Object* Scene::pointerTarget(Vec2 world, const std::function<bool(Object&)>& accept) {
    constexpr uint32_t kBackdropOnly = 1u << layer::kBackdrop;
    constexpr uint32_t kAllButBackdrop = kAllLayers & ~kBackdropOnly;
    if (Collider* c = physics_->queryPoint(world, kAllButBackdrop, -kAnyDepth, kAnyDepth, accept))
        return physics_->ownerOf(c);
    if (Object* small = nearestSmall(world, kAllButBackdrop, accept)) return small;
    // The scenery behind everything takes what nothing else is near.
    Collider* c = physics_->queryPoint(world, kBackdropOnly, -kAnyDepth, kAnyDepth, accept);
    return c ? physics_->ownerOf(c) : nullptr;
}

Object* Scene::nearestSmall(Vec2 world, uint32_t layers, const std::function<bool(Object&)>& accept) {
    // Nothing under the finger: the nearest thing smaller than a fingertip within half a
    // fingertip, so that each has a hit area at least a fingertip across however small it is
    // drawn. Bigger things need none, and take no presses beside them from smaller ones.
    const float fingertip = kFingertipPoints * camera_.pixelsPerPoint() / camera_.pixelsPerUnit();
    // The nearest is the first one that the smallest circle around the point still touches.
    auto touching = [&](float radius) -> Object* {
        for (Collider* c : physics_->queryCircle(world, radius, layers))
            if (Object* o = physics_->ownerOf(c); o && smallerSide(*o) < fingertip && accept(*o)) return o;
        return nullptr;
    };
    const float reach = fingertip * 0.5f;
    Object* nearest = touching(reach);
    if (!nearest) return nullptr;
    float near = 0, far = reach;
    for (int i = 0; i < kReachHalvings; ++i) {
        float mid = (near + far) * 0.5f;
        if (Object* o = touching(mid)) {
            nearest = o;
            far = mid;
        } else {
            near = mid;
        }
    }
    return nearest;
}

void Scene::dispatchPointer() {
    if (pointerBlocked_) {
        pressTarget_ = {};
        return;
    }
    Vec2 world = camera_.screenToWorld(input_.pointerPosition());
    Object* modal = pointerModal();
    auto bound = [modal](Object& o) {
        return !o.bindings().empty() && (!modal || &o == modal || o.isDescendantOf(modal));
    };
    if (input_.pointerPressed()) {
        pressHeld_ = 0;
        holdFired_ = false;
        // A press in an edge strip is the camera's swipe and no object's; under a card nothing
        // swipes, and the card takes it.
        bool inStrip = !playArea_.contains(camera_.screenToViewport(input_.pointerPosition()));
        Object* target = inStrip && !modal ? nullptr : pointerTarget(world, bound);
        pressTarget_ = target ? target->id() : ObjectId{};
        if (target) callHandlers(*target, PointerEvent::Press);
    }
    Object* target = get(pressTarget_);
    if (target && input_.pointerHeld()) {
        pressHeld_ += dt_;
        for (auto& bnd : target->bindings_) {
            if (bnd.event != PointerEvent::Hold || holdFired_ || pressHeld_ + kWaitEpsilon < bnd.holdSeconds) continue;
            if (pointerTarget(world, [&](Object& o) { return &o == target; }) != target) continue;  // slid off: no long press
            holdFired_ = true;
            callHandlers(*target, PointerEvent::Hold);
            break;
        }
    }
    if (input_.pointerReleased()) {
        target = get(pressTarget_);
        pressTarget_ = {};
        pressHeld_ = 0;
        if (target) {
            callHandlers(*target, PointerEvent::Release);
            if (!target->destroyed_ && pointerTarget(world, bound) == target) callHandlers(*target, PointerEvent::Tap);
        }
    }
}

void Scene::resizeScreen(int width, int height) {
    if (width == camera_.screenWidth() && height == camera_.screenHeight()) return;
    Camera before = camera_;
    camera_.setScreenSize(width, height);
    input_.remap([&](Vec2 px) { return camera_.worldToScreen(before.screenToWorld(px)); }, width, height);
}

void Scene::resumeRoutines() {
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry* e = routines_[i].get();
        // A routine started earlier in this frame has already run to its first wait; without this
        // test it would lose a frame's time from that wait at once.
        if (e->dead || e->startedFrame == frame_) continue;
        if (!e->owner->object_->activeInHierarchy()) continue;  // paused while the object is inactive
        auto& p = e->routine.handle().promise();
        switch (p.wait) {
            case Routine::Wait::Seconds:
                p.remaining -= dt_;
                // A wait of 0.5 at 0.1 a frame ends in the fifth frame even if rounding leaves a
                // tiny remainder, which would otherwise cost a sixth.
                if (p.remaining > kWaitEpsilon) continue;
                break;
            case Routine::Wait::Until:
                if (!p.condition()) continue;
                break;
            case Routine::Wait::Frame:
            case Routine::Wait::None:
                break;
        }
        if (e->dead) continue;  // the condition may have destroyed its own object
        resume(*e);
    }
    std::erase_if(routines_, [](const std::unique_ptr<RoutineEntry>& e) { return e->dead && !e->running; });
}

void Scene::runDelayedDestroys() {
    if (delayed_.empty()) return;
    std::vector<ObjectId> due;
    std::erase_if(delayed_, [&](const Delayed& d) {
        if (d.at > time_ + kWaitEpsilon) return false;
        due.push_back(d.id);
        return true;
    });
    // Runs once the list is settled. An object that is already gone gives null and is skipped.
    for (auto id : due)
        if (Object* o = get(id)) destroy(*o);
}

void Scene::flushDestroyed() {
    if (pendingFree_.empty()) return;
    auto roots = std::exchange(pendingFree_, {});
    // The lists are cleaned before anything is freed, because these tests read the flag through
    // the very pointers being removed.
    std::erase_if(behaviours_, [](Behaviour* b) { return b->object_->destroyed_; });
    std::erase_if(animated_, [](Object* o) { return o->destroyed_; });
    std::erase_if(emitters_, [](Object* o) { return o->destroyed_; });
    std::erase_if(audioToStart_, [](Object* o) { return o->destroyed_; });
    std::erase_if(routines_, [](const std::unique_ptr<RoutineEntry>& e) { return e->dead && !e->running; });
    // A root may lie inside another root's subtree (a child destroyed before its parent): collect
    // each object once.
    std::vector<Object*> all;
    for (Object* root : roots) {
        // This one is reached from its destroyed parent. If child C and then parent P were
        // destroyed, C is skipped here and added by P's walk, so it is freed once.
        if (root->parent_ && root->parent_->destroyed_) continue;
        if (root->parent_) std::erase(root->parent_->children_, root);
        root->parent_ = nullptr;
        size_t first = all.size();
        all.push_back(root);
        // The list grows as it is walked, so children of children are reached without recursion.
        for (size_t i = first; i < all.size(); ++i)
            for (auto* c : all[i]->children_) all.push_back(c);
    }
    for (Object* x : all) {
        physics_->forget(*x);
        if (auto it = byTag_.find(x->tag()); it != byTag_.end()) std::erase(it->second, x);
    }
    std::erase_if(order_, [](Object* o) { return o->destroyed_; });
    // Freed in a second pass, after physics, the tag lists and the creation order have let go of
    // every object. The index is read first, since reset destroys the object it comes from.
    for (Object* x : all) {
        freeSlots_.push_back(x->id().index);
        slots_[x->id().index].object.reset();
    }
}

}  // namespace wl
