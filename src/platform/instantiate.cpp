// Making objects from a prefab: the scene's copy of a template (a clone) or of the loaded scene.
// Everything in a prefab was resolved and checked when the content loaded, so nothing here reads
// content or can find a fault; the copy makes the objects and parts in the content's order, fills
// each behaviour from what its declarations resolved to, and only then lets the behaviours know
// they exist.
#include <variant>

#include "animator.h"
#include "behaviour.h"
#include "prefab.h"
#include "scene.h"

namespace wl {

namespace {

// Fills a behaviour of a clone by running its describe() against the prefab's record of what
// each declaration resolved to, in the same order.
class DeclaredFiller : public Describer {
public:
    DeclaredFiller(const std::vector<DeclaredValue>& declared, const std::vector<Object*>& made, size_t base)
        : declared_(declared), made_(made), base_(base) {}

    void sound(const char*, Sound& v) override { v.clip = std::get<const AudioClip*>(next().value); }

protected:
    bool fieldOf(const char*, FieldRef v, ObjectNeeds, bool) override {
        const DeclaredValue& d = next();
        if (std::holds_alternative<DeclaredValue::Absent>(d.value)) return false;
        std::visit([&](auto* to) { assign(*to, d); }, v);
        return true;
    }
    Object* childOf(std::string_view, std::optional<Needs>) override { return object(next()); }
    void resourceOf(const char*, ResourceRef v) override {
        const DeclaredValue& d = next();
        std::visit([&](auto** to) { *to = std::get<std::remove_pointer_t<decltype(to)>>(d.value); }, v);
    }
    bool clonedChildOf(const Template*, std::string_view, ObjectNeeds) override {
        next();
        return true;
    }

private:
    const DeclaredValue& next() { return declared_[at_++]; }
    Object* object(const DeclaredValue& d) const {
        return made_[base_ + size_t(std::get<DeclaredValue::ObjectAt>(d.value).index)];
    }
    void assign(ObjectRef& to, const DeclaredValue& d) const { to = object(d); }
    template <class T> void assign(T& to, const DeclaredValue& d) const { to = std::get<T>(d.value); }

    const std::vector<DeclaredValue>& declared_;
    const std::vector<Object*>& made_;
    size_t base_;
    size_t at_ = 0;
};

// The behaviour a binding calls: on the target if one is named, else on the object itself, else
// the scene's one behaviour of that class (templates cannot name scene objects).
Behaviour* bindingReceiver(Scene& scene, Object* self, Object* target, const std::string& cls) {
    for (Object* o : {target, self}) {
        if (!o) continue;
        for (auto& b : o->behaviours())
            if (cls == b->className()) return b.get();
        if (o == target) return nullptr;
    }
    return scene.findBehaviour(cls);
}

void callOn(Scene& scene, Object* self, Object* target, const std::string& cls, const std::string& handler) {
    Behaviour* r = bindingReceiver(scene, self, target, cls);
    if (!r || !r->enabled()) return;
    if (auto fn = r->handler(handler)) fn();
}

}  // namespace

// One copy of a prefab: its objects numbered from `base` in `made`, and the behaviours they carry,
// which are filled and created once all the objects are there.
struct Scene::Copy {
    Scene& scene;
    std::vector<Object*>& made;
    size_t base;
    Object* rootParent;  // what the prefab's top-level objects are made under, if anything
    struct Made {
        Behaviour* behaviour;
        const PrefabBehaviour* from;
    };
    std::vector<Made> behaviours;

    void makeObjects(const Prefab& prefab) {
        for (const PrefabObject& entry : prefab.objects) {
            Object* parent = entry.parent >= 0 ? made[base + size_t(entry.parent)] : rootParent;
            if (entry.placed) placeTemplate(entry, parent);
            else makeObject(entry, parent);
        }
    }

    void placeTemplate(const PrefabObject& entry, Object* parent) {
        Object& root = scene.copyTemplate(*entry.placed, made);
        if (parent) root.setParent(parent, false);
        place(root, entry);
        root.setName(entry.name);
    }

    static void place(Object& o, const PrefabObject& entry) {
        if (entry.position) o.setLocalPosition(*entry.position);
        if (entry.euler) o.setLocalEuler(*entry.euler);
        if (entry.scale) o.setLocalScale(*entry.scale);
        if (entry.active) o.setActive(*entry.active);
    }

    void makeObject(const PrefabObject& entry, Object* parent) {
        Object& o = scene.create(entry.name, parent);
        made.push_back(&o);
        o.setTag(entry.tag);
        if (entry.layer) o.setLayer(*entry.layer);
        place(o, entry);
        if (entry.upright) o.setUpright(*entry.upright);
        if (entry.ownLight) o.setOwnLight(*entry.ownLight);
        if (entry.sprite) o.addSprite() = *entry.sprite;
        if (entry.collider) {
            const ColliderShape& shape = *entry.collider;
            Collider& c = o.addCollider();
            c.kind = shape.kind;
            c.size = shape.size;
            c.offset = shape.offset;
            c.radius = shape.radius;
            c.setTrigger(shape.trigger);
            c.quiet = shape.quiet;
            c.setEnabled(shape.enabled);
            c.friction = shape.friction;
            c.restitution = shape.restitution;
            c.density = shape.density;
            c.points = shape.points;
        }
        if (entry.body) o.addBody() = *entry.body;
        if (entry.audio) o.addAudio() = *entry.audio;
        if (entry.animator) o.addAnimator(std::make_unique<Animator>(entry.animator));
        if (entry.particles) o.addParticles(std::make_unique<ParticleEmitter>(*entry.particles));
        for (const PrefabBehaviour& pb : entry.behaviours) {
            std::unique_ptr<Behaviour> b = (*pb.make)();
            b->setEnabled(pb.enabled);
            behaviours.push_back({&o.addBehaviour(std::move(b)), &pb});
        }
        for (const PrefabBinding& pb : entry.bindings) {
            PointerBinding bnd;
            bnd.event = pb.event;
            bnd.holdSeconds = pb.holdSeconds;
            bnd.handlerName = pb.call;
            o.bindings().push_back(std::move(bnd));
        }
    }

    // What waited for every object: the behaviours' fields, the bindings' calls, the animation
    // events' calls; then each behaviour is told it exists.
    void finish(const Prefab& prefab) {
        for (const Made& m : behaviours) {
            DeclaredFiller filler(m.from->declared, made, base);
            m.behaviour->describe(filler);
        }
        Scene* s = &scene;
        for (size_t i = 0; i < prefab.objects.size(); ++i) {
            const PrefabObject& entry = prefab.objects[i];
            if (entry.placed) continue;  // its own copy did this
            Object& o = *made[base + size_t(prefab.numbers[i])];
            ObjectRef self = &o;
            for (size_t k = 0; k < entry.bindings.size(); ++k) {
                const PrefabBinding& pb = entry.bindings[k];
                bool hasTarget = pb.target >= 0;
                ObjectRef target = hasTarget ? ObjectRef(made[base + size_t(pb.target)]) : ObjectRef();
                o.bindings()[k].handler = [s, self, target, hasTarget, cls = pb.className, handler = pb.handler] {
                    if (hasTarget && !target.alive()) return;
                    callOn(*s, self.get(), target.get(), cls, handler);
                };
            }
            // An animation event calls a handler of a behaviour on the animator's own object (or
            // the scene's one behaviour of that class); a missing or switched-off receiver is skipped.
            if (entry.animator)
                o.animator()->callHandler = [s, self](const std::string& call) {
                    size_t dot = call.find('.');
                    callOn(*s, self.get(), nullptr, call.substr(0, dot), call.substr(dot + 1));
                };
        }
        for (const Made& m : behaviours) m.behaviour->onCreate();
    }
};

Object& Scene::copyTemplate(const Template& t, std::vector<Object*>& made, const Vec3* position, const Vec3* euler) {
    Copy copy{*this, made, made.size(), nullptr, {}};
    copy.makeObjects(t.prefab);
    Object& root = *made[copy.base];
    root.setName(t.name + "(Clone)");
    if (position) root.setPosition(*position);
    if (euler) root.setEuler(*euler);
    copy.finish(t.prefab);
    return root;
}

Object& Scene::instantiate(const Template& t) {
    std::vector<Object*> made;
    return copyTemplate(t, made);
}

Object& Scene::instantiate(const Template& t, Vec3 position, Vec3 euler) {
    std::vector<Object*> made;
    return copyTemplate(t, made, &position, &euler);
}

std::vector<Object*> Scene::copy(const Prefab& prefab, Object* parent) {
    std::vector<Object*> made;
    Copy copy{*this, made, 0, parent, {}};
    copy.makeObjects(prefab);
    copy.finish(prefab);
    return made;
}

}  // namespace wl
