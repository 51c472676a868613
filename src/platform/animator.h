#pragma once
// Animation as data: clips of keyframes on child paths, and a state machine that moves between
// clips on triggers, flags, numbers and the end of a clip.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "math.h"

namespace wl {

class Object;
struct SpriteAsset;

enum class AnimProperty { PosX, PosY, PosZ, RotZ, ScaleX, ScaleY, Opacity, Sprite, Active };

struct AnimKey {
    float time = 0;
    float value = 0;
    const SpriteAsset* sprite = nullptr;  // for AnimProperty::Sprite
};

struct AnimTrack {
    std::string path;  // child path from the animator's object; empty for the object itself
    AnimProperty property = AnimProperty::PosX;
    std::vector<AnimKey> keys;  // sorted by time
};

// A call the clip makes when its time passes a point: a handler of a behaviour on the animator's
// own object, named "Class.Handler" as pointer bindings name theirs.
struct AnimEvent {
    float time = 0;
    std::string call;
};

struct AnimClip {
    float length = 1;
    bool loop = false;
    std::vector<AnimTrack> tracks;
    std::vector<AnimEvent> events;  // sorted by time
};

struct AnimCondition {
    std::string parameter;
    enum Op { IsTrue, IsFalse, Greater, Less } op = IsTrue;
    float value = 0;
};

struct AnimTransition {
    int from = -1;  // a state's index; -1 for any state but the target itself
    int to = 0;
    std::string trigger;                 // fires once, consumed
    std::vector<AnimCondition> conditions;
    bool atEnd = false;                  // when the state's clip has played to its end
};

struct AnimatorData {
    std::vector<std::string> stateNames;  // by index
    std::vector<AnimClip> states;         // the clip of each state, by index
    int initial = 0;
    int stateIndex(const std::string& name) const;  // -1 if there is none
    std::map<std::string, float> parameters;  // flags are 0 or 1; triggers live apart
    std::vector<std::string> triggers;
    std::vector<AnimTransition> transitions;
};

class Animator {
public:
    explicit Animator(std::shared_ptr<const AnimatorData> data);

    void setTrigger(const std::string& name);
    void setBool(const std::string& name, bool v) { setFloat(name, v ? 1.0f : 0.0f); }
    void setFloat(const std::string& name, float v);
    void setInteger(const std::string& name, int v) { setFloat(name, float(v)); }
    bool getBool(const std::string& name) const;
    float getFloat(const std::string& name) const;
    const std::map<std::string, float>& parameters() const { return params_; }
    bool hasParameter(const std::string& name) const;
    const std::string& state() const { return data_->stateNames[state_]; }
    float stateTime() const { return time_; }
    bool enabled = true;
    // Runs a clip's event by its call name; the content loader sets it on the animators it builds.
    std::function<void(const std::string& call)> callHandler;

    // Takes at most one transition, then poses the children for the new time, then makes the
    // calls of the events whose time the clip passed (each at most once a frame; those at time 0
    // on entering the state).
    void advance(Object& self, float dt);

    // At rest: its pose can no longer change and no transition can fire until a parameter or
    // trigger is set. The scene stops advancing it then; setting one brings it back.
    bool resting() const;
    void attach(Object& owner) { owner_ = &owner; }
    bool listed = true;  // in the scene's list of animators to advance

private:
    bool conditionsHold(const AnimTransition& t) const;
    bool canFire(const AnimTransition& t, bool ended) const;
    void wake();
    void pose(Object& self) const;
    void fireEvents(float from, float to, bool entering);
    std::shared_ptr<const AnimatorData> data_;
    std::map<std::string, float> params_;
    std::vector<std::string> pendingTriggers_;
    int state_ = 0;
    float time_ = 0;
    bool entered_ = false;  // the initial state has been advanced once
    Object* owner_ = nullptr;
};

}  // namespace wl
