#pragma once
// The base of every behaviour: lifecycle handlers the frame calls, routines by name, and the
// description of public fields and pointer handlers that the content loader fills and binds.
#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "math.h"
#include "object.h"
#include "routine.h"

namespace wl {

struct Template;
struct SpriteAsset;
struct AudioClip;
class Scene;
class Behaviour;

struct Contact {
    Object* other = nullptr;       // the other collider's object
    Collider* otherCollider = nullptr;
    Vec2 relativeVelocity{0, 0};   // for collisions: the other's velocity minus this one's
    std::vector<Vec2> points;      // world contact points, for collisions
};

// A sound effect a behaviour plays: named once, where the behaviour declares it, and played
// through this handle (SoundControl::SE), so no second spelling of the name can drift.
struct Sound {
    const AudioClip* clip = nullptr;
};

// A child that every clone of a template carries, declared against the template and checked
// there at load; found in a clone the behaviour made or met (the fish's body, a nut's shell).
class ClonedChild {
public:
    Object* in(const Object& clone) const { return clone.find(path_); }
    const std::string& path() const { return path_; }

private:
    friend class Describer;
    std::string path_;
};

// What a behaviour declares about itself to the content loader: the whole of its contract with
// the content, checked before anything starts.
//  - Public fields, filled from the content: required unless declared through optional().
//  - The children it reaches by path and the parts it needs on them, and the parts of its own
//    object: found once, when the object is made.
//  - Resources it loads by name while it runs (templates, sprites, clips), the sound effects it
//    plays, and the children of templates it reaches in their clones: resolved and checked at
//    load, so a misspelt name never reaches a frame.
//  - Pointer handlers the content may bind.
// describe() makes the same calls in the same order every time it runs: the loader records what
// they resolve to once, and every clone is filled from that record.
enum class PartKind { Sprite, Animator, Audio, Particles, Collider, Body };
// What an object must carry for a behaviour: a part, a behaviour of a class, or both.
struct ObjectNeeds {
    std::optional<PartKind> part;
    const char* behaviour = nullptr;
};

template <class T>
concept IsResource = std::is_same_v<std::remove_cv_t<T>, Template> || std::is_same_v<std::remove_cv_t<T>, SpriteAsset> ||
                     std::is_same_v<std::remove_cv_t<T>, AudioClip>;

class Describer {
public:
    using Needs = PartKind;
    using FieldRef = std::variant<ObjectRef*, const Template**, const SpriteAsset**, const AudioClip**, Color*,
                                  float*, int*, bool*, std::string*>;
    using ResourceRef = std::variant<const Template**, const SpriteAsset**, const AudioClip**>;
    virtual ~Describer() = default;

    template <class T> void field(const char* name, T& v) { fieldOf(name, FieldRef(&v), {}, optional_); }
    void field(const char* name, ObjectRef& v, Needs part) { fieldOf(name, FieldRef(&v), {part}, optional_); }
    // An object that carries a behaviour of class T, kept as that behaviour.
    template <class T>
        requires(!IsResource<T> && std::derived_from<T, Behaviour>)
    void field(const char* name, T*& v) {
        ObjectRef o;
        if (fieldOf(name, FieldRef(&o), {std::nullopt, T::kClassName}, optional_) && o) v = o->template behaviour<T>();
    }
    // A field the content may leave out; it then keeps the value the behaviour gave it.
    template <class... A> void optional(const char* name, A&... v) {
        optional_ = true;
        field(name, v...);
        optional_ = false;
    }
    void optional(const char* name, ObjectRef& v, Needs part) {
        optional_ = true;
        field(name, v, part);
        optional_ = false;
    }

    // A child of the behaviour's own object by path ("koala_body/santahat"), with the part the
    // behaviour keeps of it; the object itself when the path is empty.
    void child(std::string_view path, Object*& v) { if (Object* o = childOf(path, std::nullopt)) v = o; }
    void child(std::string_view path, Sprite*& v) { if (Object* o = childOf(path, Needs::Sprite)) v = o->sprite(); }
    void child(std::string_view path, Animator*& v) { if (Object* o = childOf(path, Needs::Animator)) v = o->animator(); }
    void child(std::string_view path, AudioSource*& v) { if (Object* o = childOf(path, Needs::Audio)) v = o->audio(); }
    void child(std::string_view path, ParticleEmitter*& v) { if (Object* o = childOf(path, Needs::Particles)) v = o->particles(); }
    void child(std::string_view path, Collider*& v) { if (Object* o = childOf(path, Needs::Collider)) v = o->collider(); }
    void child(std::string_view path, Body*& v) { if (Object* o = childOf(path, Needs::Body)) v = o->body(); }
    // A child kept as the object, that must carry a part (the behaviour turns it and draws with it).
    void child(std::string_view path, Object*& v, Needs part) { if (Object* o = childOf(path, part)) v = o; }
    // A part of the behaviour's own object.
    template <class P> void part(P*& v) { child("", v); }
    // A part the behaviour's own object must carry, found by the behaviour as it needs it.
    void carries(Needs part) { childOf("", part); }

    // Run-time resources by name: a template ("stardust"), a sprite ("sprite/popup_jp"), a clip
    // ("audio/leaf"). The loader resolves each into v, or stops the start if it does not exist.
    template <class T> void resource(const char* name, T& v) { resourceOf(name, ResourceRef(&v)); }
    // A sound effect the behaviour plays: "audio/" + name must exist.
    virtual void sound(const char* /*name*/, Sound& /*v*/) {}
    // A child that every clone of the template carries (the template itself when the path is
    // empty), with a part or a behaviour it needs there. The template is one this behaviour
    // declared before, as a field or a resource.
    void child(const Template* const& of, std::string_view path, ClonedChild& v, ObjectNeeds needs = {}) {
        if (clonedChildOf(of, path, needs)) v.path_ = path;
    }
    void child(const Template* const& of, std::string_view path, ClonedChild& v, Needs part) {
        child(of, path, v, ObjectNeeds{part});
    }
    // The template's own object carries a part (the particles of the splash a nut makes).
    void carries(const Template* const& of, Needs part) { clonedChildOf(of, "", ObjectNeeds{part}); }
    // The template's own object carries a behaviour of class T (the sloth an arrival sets going).
    template <class T>
        requires std::derived_from<T, Behaviour>
    void carries(const Template* const& of) {
        clonedChildOf(of, "", {std::nullopt, T::kClassName});
    }

    virtual void handler(const char* /*name*/, std::function<void()> /*fn*/) {}

protected:
    // Each returns what it resolved (the object, or true), or nothing where this describer does
    // not resolve declarations (it only looks for handlers, say) or an optional field is absent.
    virtual bool fieldOf(const char* /*name*/, FieldRef /*v*/, ObjectNeeds /*needs*/, bool /*optional*/) { return false; }
    virtual Object* childOf(std::string_view /*path*/, std::optional<Needs> /*part*/) { return nullptr; }
    virtual void resourceOf(const char* /*name*/, ResourceRef /*v*/) {}
    virtual bool clonedChildOf(const Template* /*of*/, std::string_view /*path*/, ObjectNeeds /*needs*/) { return false; }

private:
    bool optional_ = false;  // true while the field being declared may be absent
};

// The class-wide variables of a behaviour class live in a struct of the class, Shared, that each
// scene owns: every variable is declared once there, with its initial value, and a new scene
// starts with a new one. Its describe(ClassDescriber&) lists them for the dump by these names.
class ClassDescriber {
public:
    virtual ~ClassDescriber() = default;
    // A value the dump shows as text at its top (the hour, the season).
    virtual void sharedText(const char* name, std::string_view text) = 0;
    virtual void shared(const char* name, bool v) = 0;
    virtual void shared(const char* name, int v) = 0;
    virtual void shared(const char* name, float v) = 0;
    virtual void shared(const char* name, Rect v) = 0;
    virtual void shared(const char* name, const ObjectRef& v) = 0;
};

// Names a behaviour class once: the registry and the dump take the name from here.
#define WL_BEHAVIOUR(Class)                            \
    static constexpr const char* kClassName = #Class; \
    const char* className() const override { return kClassName; }

class Behaviour {
public:
    virtual ~Behaviour();

    Object& object() const { return *object_; }
    Scene& scene() const { return object_->scene(); }
    bool enabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool started() const { return started_; }
    virtual const char* className() const = 0;

    virtual void describe(Describer&) {}
    virtual void onCreate() {}   // after fields are filled, inside the creating call
    virtual void start() {}      // first frame on which the object is active
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void onTriggerEnter(const Contact&) {}
    virtual void onTriggerStay(const Contact&) {}
    virtual void onCollisionBegin(const Contact&) {}
    virtual void onParticleHit(Object& /*hit*/, const std::vector<Vec2>& /*points*/) {}

    // Runs the routine at once up to its first wait; it then resumes in the frame's routine phase.
    void startRoutine(const std::string& name, Routine routine);
    // Ends every running routine of that name on this behaviour, at once.
    void stopRoutine(const std::string& name);
    bool routineRunning(const std::string& name) const;

    // The pointer handler that describe() declares under this name ("Click"), or none.
    std::function<void()> handler(std::string_view name);

private:
    friend class Object;
    friend class Scene;
    Object* object_ = nullptr;
    bool enabled_ = true;
    bool started_ = false;
};

}  // namespace wl
