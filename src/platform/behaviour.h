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

// What a behaviour declares about itself to the content loader.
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
    virtual void handler(const char* name, std::function<void()> fn) = 0;
};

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
