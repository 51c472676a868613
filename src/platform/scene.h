#pragma once
// The scene: owns the objects, runs the frame in its fixed order and hands out the services
// (time, input, camera, physics, audio, resources, store, random) that behaviours use.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "behaviour.h"
#include "camera.h"
#include "input.h"
#include "object.h"
#include "random.h"

namespace wl {

class Physics;
class Audio;
class Resources;
class Store;
struct Template;
struct Prefab;

namespace detail {
// A number for each kind of class-wide state, the same in every scene (a type's identity, not state).
size_t nextClassStateId();
template <class S> inline const size_t classStateId = nextClassStateId();
}  // namespace detail

// What the host system offers that is not part of the scene.
struct SystemHooks {
    std::string language = "en";                        // "ja" for Japanese
    std::function<void(const std::string&)> openUrl;   // the store link
    bool vsync = true;
    int frameCap = 0;
    bool multiTouch = true;
};

class Scene {
public:
    static constexpr double kFixedStep = 0.02;  // physics runs at 50 steps per second unless set
    static constexpr double kMaxFrame = 0.25;   // longer frames are clamped for physics only

    Scene(Resources& resources, Audio& audio, Store& store, uint64_t seed = 1);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Objects.
    Object& create(std::string name, Object* parent = nullptr);
    // A clone of a template, named after it plus "(Clone)": at the template's own placement, or
    // at a world position and rotation.
    Object& instantiate(const Template& t);
    Object& instantiate(const Template& t, Vec3 position, Vec3 euler);
    // Every object of a prefab (the loaded scene's, a one-off build's), under `parent` if given;
    // returns them in the order they were made.
    std::vector<Object*> copy(const Prefab& prefab, Object* parent = nullptr);
    // Marks the object and its descendants gone at once; memory goes at the frame's next safe point.
    void destroy(Object& o, double delay = 0);
    Object* get(ObjectId id) const;
    std::vector<Object*> findActiveByTag(const std::string& tag) const;
    int countActiveByTag(const std::string& tag) const;
    // The tag's index itself: every object with the tag, active or not (and those destroyed but
    // not yet freed), in creation order, for a caller that keeps up with it as it grows rather
    // than asking for all of it again. Valid until the scene next changes.
    const std::vector<Object*>& tagged(const std::string& tag) const;
    Object* findByName(const std::string& name) const;  // first live object of that name
    Behaviour* findBehaviour(const std::string& className) const;  // the first live one
    template <class F> void forEachObject(F&& f) const {
        for (auto* o : order_) if (o && !o->destroyed_) f(*o);
    }
    size_t objectCount() const { return live_; }

    // One frame, its phases always in this order:
    //  1. physics: as many fixed steps as the time needs, each running the behaviours' physics
    //     step, the Box2D step, then the buffered trigger and collision events (runPhysics);
    //  2. input: this frame's pointer and keys (a press and a release never share a frame);
    //  3. behaviours: those newly active start, then every one's update (startAndUpdate);
    //  4. pointer: a press to the nearest bound collider under it, its release and tap to the
    //     object that took it (dispatchPointer);
    //  5. routines: waits that are due, frame waits, conditions (resumeRoutines);
    //  6. particles advance and report their hits (advanceParticles);
    //  7. animators advance and make their calls (advanceAnimators), then the delayed destroys.
    // The picture is drawn after, by the caller, from where each body stands between its last
    // two steps (drawMatrix).
    void frame(double dt);
    uint64_t frameCount() const { return frame_; }
    double time() const { return time_; }
    float deltaTime() const { return float(dt_); }
    float fixedDeltaTime() const { return float(fixedStep_); }
    // The physics step's length in seconds; a game whose frames are steps sets the frame time.
    void setFixedDeltaTime(double step) { if (step > 0) fixedStep_ = step; }
    // Where to draw o this frame: bodies, and what they carry, between the last two physics
    // steps, so that they move on every frame; gameplay reads world(), the simulated placement.
    WorldTransform drawMatrix(const Object& o) const;

    // Services.
    Input& input() { return input_; }
    Camera& camera() { return camera_; }
    // The screen changed size: the camera takes the new size, and the held pointer and the
    // pointer events still waiting move to the pixels that show the same world points, so a
    // resize alone never moves what the finger holds.
    void resizeScreen(int width, int height);
    Physics& physics() { return *physics_; }
    Audio& audio() { return audio_; }
    Resources& resources() { return resources_; }
    Store& store() { return store_; }
    Random& random() { return random_; }
    SystemHooks& system() { return system_; }

    // The class-wide variables of a behaviour class (its Shared): one set per scene, made with
    // their declared initial values the first time they are asked for, so that a scene built
    // beside this one (the loader's trial) never touches them.
    template <class S> S& classState() const {
        size_t id = detail::classStateId<S>;
        if (id >= classStates_.size()) classStates_.resize(id + 1);
        auto& slot = classStates_[id];
        if (!slot) slot = std::make_unique<ClassState<S>>();
        return static_cast<ClassState<S>&>(*slot).value;
    }

    // Pointer routing: every layer takes part (objects that ignore queries still take taps); the
    // object that took the current press, and how long it has been held.
    Object* pressTarget() const { return get(pressTarget_); }
    double pressHeldFor() const { return pressHeld_; }
    // The play area, in viewport units: a press outside it, in the edge strips, belongs to the
    // camera's swipe and reaches no object (on a card, under which nothing swipes, it does).
    void setPlayArea(Rect viewport) { playArea_ = viewport; }
    // A full-screen overlay that catches every pointer event while set.
    void setPointerBlocked(bool blocked) { pointerBlocked_ = blocked; }
    bool pointerBlocked() const { return pointerBlocked_; }
    // A card over the woodland: while its root is set, active and alive, presses reach only
    // colliders inside it, wherever they land. Behaviours that read the pointer themselves
    // (the camera's swipes) check pointerModal() and leave it alone.
    void setPointerModal(Object* root) { modal_ = root ? root->id() : ObjectId{}; }
    Object* pointerModal() const {
        Object* o = get(modal_);
        return o && o->activeInHierarchy() ? o : nullptr;
    }

    // Used by the object and behaviour base classes.
    void noteTagChange(Object& o, const std::string& oldTag);
    void noteMoved(Object& o);
    void noteActivityChange() { ++activityEpoch_; }
    uint64_t activityEpoch() const { return activityEpoch_; }
    void noteAnimated(Object& o) { animated_.push_back(&o); }
    void noteEmitter(Object& o) { emitters_.push_back(&o); }
    void noteAudio(Object& o) { audioToStart_.push_back(&o); }
    std::vector<ObjectId> takeMoved();
    void noteBehaviour(Behaviour& b);
    struct RoutineEntry {
        Behaviour* owner;
        std::string name;
        Routine routine;
        uint64_t startedFrame;
        bool running = false;
        bool dead = false;
    };
    void addRoutine(std::unique_ptr<RoutineEntry> e);
    void stopRoutines(Behaviour& owner, const std::string* name);  // all of owner's when name is null
    bool hasRoutine(const Behaviour& owner, const std::string& name) const;

private:
    struct Copy;
    Object& copyTemplate(const Template& t, std::vector<Object*>& made, const Vec3* position = nullptr,
                         const Vec3* euler = nullptr);
    void runPhysics(double dt);
    void startAndUpdate();
    void startAudio();
    void dispatchPointer();
    void resumeRoutines();
    void advanceParticles();
    void advanceAnimators();
    void runDelayedDestroys();
    void flushDestroyed();
    void resume(RoutineEntry& e);
    void destroyNow(Object& o);
    void callHandlers(Object& o, PointerEvent ev);
    // The accepted object a press or release at this point reaches: the one nearest the viewer
    // under it, or else the nearest thing smaller than a fingertip within half a fingertip, or
    // else the backdrop under it (the scenery on layer::kBackdrop).
    Object* pointerTarget(Vec2 world, const std::function<bool(Object&)>& accept);
    Object* nearestSmall(Vec2 world, uint32_t layers, const std::function<bool(Object&)>& accept);

    struct ClassStateBase {
        virtual ~ClassStateBase() = default;
    };
    template <class S> struct ClassState : ClassStateBase {
        S value;
    };
    mutable std::vector<std::unique_ptr<ClassStateBase>> classStates_;

    Resources& resources_;
    Audio& audio_;
    Store& store_;
    std::unique_ptr<Physics> physics_;
    Input input_;
    Camera camera_;
    Random random_;
    SystemHooks system_;

    struct Slot { std::unique_ptr<Object> object; uint32_t generation = 0; };
    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;
    std::vector<Object*> order_;  // creation order; null where destroyed (compacted at flush)
    uint64_t nextSerial_ = 1;
    size_t live_ = 0;
    std::unordered_map<std::string, std::vector<Object*>> byTag_;  // creation order
    std::vector<ObjectId> moved_;
    std::vector<Object*> pendingFree_;
    struct Delayed { ObjectId id; double at; };
    std::vector<Delayed> delayed_;

    std::vector<Behaviour*> behaviours_;  // every live behaviour, creation order
    std::vector<Object*> animated_;       // objects with an animator, creation order
    std::vector<Object*> emitters_;       // objects with particles, creation order
    std::vector<Object*> audioToStart_;   // audio sources not yet seen active
    uint64_t activityEpoch_ = 1;
    bool behavioursDirty_ = false;
    std::vector<std::unique_ptr<RoutineEntry>> routines_;

    ObjectId pressTarget_{};
    double pressHeld_ = 0;
    bool holdFired_ = false;
    bool pointerBlocked_ = false;
    ObjectId modal_{};
    Rect playArea_{0, 0, 1, 1};

    uint64_t frame_ = 0;
    double time_ = 0;
    double dt_ = 0;
    double physicsAccumulator_ = 0;
    double fixedStep_ = kFixedStep;
};

}  // namespace wl
