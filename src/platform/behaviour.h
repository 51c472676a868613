#pragma once
// The base of every behaviour: lifecycle handlers the frame calls, routines by name, and the
// description of public fields and pointer handlers that the content loader fills and binds.
#include <functional>
#include <string>
#include <vector>

#include "math.h"
#include "object.h"
#include "routine.h"

namespace wl {

struct Template;
struct SpriteAsset;
struct AudioClip;
class Scene;

struct Contact {
    Object* other = nullptr;       // the other collider's object
    Collider* otherCollider = nullptr;
    Vec2 relativeVelocity{0, 0};   // for collisions: the other's velocity minus this one's
    std::vector<Vec2> points;      // world contact points, for collisions
};

// What a behaviour declares about itself to the content loader: the whole of its contract with
// the content, checked before anything starts.
//  - Public fields, filled from the content: required unless declared through optional().
//  - Resources it loads by name while it runs (templates, sprites, clips) and the sound effects it
//    plays by name: resolved and checked at load, so a misspelt name never reaches a frame.
//  - Pointer handlers the content may bind.
class Describer {
public:
    virtual ~Describer() = default;
    virtual void field(const char* name, ObjectRef& v) = 0;
    virtual void field(const char* name, const Template*& v) = 0;
    virtual void field(const char* name, const SpriteAsset*& v) = 0;
    virtual void field(const char* name, const AudioClip*& v) = 0;
    virtual void field(const char* name, Color& v) = 0;
    virtual void field(const char* name, float& v) = 0;
    virtual void field(const char* name, int& v) = 0;
    virtual void field(const char* name, bool& v) = 0;
    virtual void field(const char* name, std::string& v) = 0;
    // An object that must carry a given part (a sprite renderer, an animator ...).
    enum class Needs { Sprite, Animator, Audio, Particles, Collider, Body };
    virtual void field(const char* name, ObjectRef& v, Needs part) = 0;
    // A field the content may leave out; it then keeps the value the behaviour gave it.
    template <class T> void optional(const char* name, T& v) {
        optional_ = true;
        field(name, v);
        optional_ = false;
    }
    template <class T> void optional(const char* name, T& v, Needs part) {
        optional_ = true;
        field(name, v, part);
        optional_ = false;
    }

    // Run-time resources by name: a template ("stardust"), a sprite ("sprite/popup_jp"), a clip
    // ("audio/leaf"). The loader resolves each into v, or stops the start if it does not exist.
    virtual void resource(const char* /*name*/, const Template*& /*v*/) {}
    virtual void resource(const char* /*path*/, const SpriteAsset*& /*v*/) {}
    virtual void resource(const char* /*path*/, const AudioClip*& /*v*/) {}
    // A sound effect the behaviour plays by name (SoundControl::SE("leaf")): "audio/leaf" must exist.
    virtual void sound(const char* /*name*/) {}
    // A part the behaviour's own object must carry (the star's collider, the nut's body).
    virtual void carries(Needs /*part*/) {}

    virtual void handler(const char* name, std::function<void()> fn) = 0;

protected:
    bool optional_ = false;  // true while the field being declared may be absent
};

// The class-wide variables of a behaviour class, each declared once with its initial value: the
// scene resets every one on load, and the dump lists them by these names. A class declares them in
// a static describeClass(ClassDescriber&).
class ClassDescriber {
public:
    virtual ~ClassDescriber() = default;
    virtual void shared(const char* name, std::string& v, std::string initial) = 0;
    virtual void shared(const char* name, bool& v, bool initial) = 0;
    virtual void shared(const char* name, int& v, int initial) = 0;
    virtual void shared(const char* name, float& v, float initial) = 0;
    virtual void shared(const char* name, Rect& v, Rect initial) = 0;
    virtual void shared(const char* name, ObjectRef& v) = 0;  // initially no object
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

private:
    friend class Object;
    friend class Scene;
    Object* object_ = nullptr;
    bool enabled_ = true;
    bool started_ = false;
};

}  // namespace wl
