#pragma once
// Scene objects: name, tag, layer, active flag, a transform in a parent-child hierarchy, parts
// and behaviours. The scene owns every object; everything else holds an ObjectRef.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "math.h"
#include "parts.h"

namespace wl {

class Scene;
class Object;
class Behaviour;
class Animator;
class ParticleEmitter;

struct ObjectId {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0 never names a live object
    friend bool operator==(ObjectId, ObjectId) = default;
};

// A weak reference: reads as gone once its object is destroyed.
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(Scene* scene, ObjectId id) : scene_(scene), id_(id) {}
    ObjectRef(Object* o);  // NOLINT: an object converts to its reference
    Object* get() const;
    bool alive() const { return get() != nullptr; }
    explicit operator bool() const { return alive(); }
    Object* operator->() const { return get(); }
    ObjectId id() const { return id_; }
    friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.id_ == b.id_; }
private:
    Scene* scene_ = nullptr;
    ObjectId id_{};
};

enum class PointerEvent { Press, Release, Tap, Hold };

struct PointerBinding {
    PointerEvent event = PointerEvent::Tap;
    float holdSeconds = 0;          // for Hold: how long the press must last
    std::string handlerName;        // "CreateTree.ClickDown", for the dump and error lines
    std::function<void()> handler;
};

// A 2D affine placement with a depth; rotations about x and y are carried along as angles.
struct WorldTransform {
    float a = 1, b = 0, c = 0, d = 1;  // columns (a, b) and (c, d)
    float tx = 0, ty = 0, z = 0;
    float rotX = 0, rotY = 0, scaleZ = 1;
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Vec2 applyLinear(Vec2 p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
    Vec2 inverseApply(Vec2 p) const;
    float rotationZ() const;  // degrees in [0, 360)
    Vec2 scale() const;       // lossy: lengths of the columns, y signed by the determinant
};

class Object {
public:
    Object(Scene& scene, ObjectId id, uint64_t serial, std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Scene& scene() const { return *scene_; }
    ObjectId id() const { return id_; }
    uint64_t serial() const { return serial_; }
    ObjectRef ref() const { return {scene_, id_}; }

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t);
    int layer() const { return layer_; }
    void setLayer(int layer);

    bool activeSelf() const { return active_; }
    // Kept up to date as objects are switched, re-parented and destroyed: read every frame for
    // every behaviour, body and collider, far more often than anything changes.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);
    bool destroyed() const { return destroyed_; }

    // Hierarchy.
    Object* parent() const { return parent_; }
    const std::vector<Object*>& children() const { return children_; }
    void setParent(Object* parent, bool keepWorld = true);
    Object* find(std::string_view path) const;  // "koala_body/santahat"
    bool isDescendantOf(const Object* ancestor) const;

    // Local placement.
    Vec3 localPosition() const { return localPos_; }
    Vec3 localEuler() const { return localRot_; }
    Vec3 localScale() const { return localScale_; }
    void setLocalPosition(Vec3 p) { localPos_ = p; markDirty(); }
    void setLocalEuler(Vec3 r) { localRot_ = r; markDirty(); }
    void setLocalScale(Vec3 s) { localScale_ = s; markDirty(); }
    // An upright object's world rotation about z leaves out its parents' turn (their scale still
    // applies): an animal stays head up on whatever leaning branch carries it.
    bool upright() const { return upright_; }
    void setUpright(bool u) { upright_ = u; markDirty(); }

    // World placement.
    const WorldTransform& world() const;
    Vec3 position() const;
    void setPosition(Vec3 p);
    Vec3 euler() const;  // each angle in [0, 360)
    void setEuler(Vec3 r);
    Vec3 lossyScale() const;
    Vec2 transformPoint(Vec2 local) const { return world().apply(local); }

    // Parts.
    Sprite* sprite() const { return sprite_.get(); }
    Collider* collider() const { return collider_.get(); }
    Body* body() const { return body_.get(); }
    AudioSource* audio() const { return audio_.get(); }
    Animator* animator() const { return animator_.get(); }
    ParticleEmitter* particles() const { return particles_.get(); }
    Sprite& addSprite();
    Collider& addCollider();
    Body& addBody();  // gathers the colliders beneath into this body
    AudioSource& addAudio();
    Animator& addAnimator(std::unique_ptr<Animator> a);
    ParticleEmitter& addParticles(std::unique_ptr<ParticleEmitter> p);
    void removeCollider();
    // Call after changing the collider's shape fields (size, radius, offset, points) in place;
    // its flags' setters call it themselves.
    void colliderEdited();
    void removeBody();

    // Behaviours.
    const std::vector<std::unique_ptr<Behaviour>>& behaviours() const { return behaviours_; }
    Behaviour& addBehaviour(std::unique_ptr<Behaviour> b);
    template <class T> T* behaviour() const {
        for (auto& b : behaviours_) if (auto* t = dynamic_cast<T*>(b.get())) return t;
        return nullptr;
    }

    std::vector<PointerBinding>& bindings() { return bindings_; }
    const std::vector<PointerBinding>& bindings() const { return bindings_; }

    uint32_t transformVersion() const { return version_; }

    // Keeps its own light: the camera's light (the hour's shade on the woodland) leaves this
    // object and everything beneath it as their tints paint them (the sky, the interface).
    bool ownLight() const { return ownLight_; }
    void setOwnLight(bool own) { ownLight_ = own; }

    // Draws this object and everything beneath it as one unit at this object's depth, in their
    // own order among themselves, so a piece of many sprites (a felled tree) never interleaves
    // with what stands around it.
    void addSortingGroup() { sortingGroup_ = true; }
    bool sortingGroup() const { return sortingGroup_; }

private:
    friend class Scene;
    void markDirty();
    void recompute() const;
    void refreshActivity();

    Scene* scene_;
    ObjectId id_;
    uint64_t serial_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool active_ = true;
    bool destroyed_ = false;

    Object* parent_ = nullptr;
    std::vector<Object*> children_;

    Vec3 localPos_{0, 0, 0};
    Vec3 localRot_{0, 0, 0};
    Vec3 localScale_{1, 1, 1};
    bool upright_ = false;
    mutable WorldTransform world_;
    mutable bool dirty_ = true;
    bool activeInHierarchy_ = true;  // active_, not destroyed_, and so is every ancestor
    uint32_t version_ = 0;  // bumped on every placement change, read by the physics sync

    std::unique_ptr<Sprite> sprite_;
    std::unique_ptr<Collider> collider_;
    std::unique_ptr<Body> body_;
    std::unique_ptr<AudioSource> audio_;
    std::unique_ptr<Animator> animator_;
    std::unique_ptr<ParticleEmitter> particles_;
    std::vector<std::unique_ptr<Behaviour>> behaviours_;
    std::vector<PointerBinding> bindings_;
    bool ownLight_ = false;
    bool sortingGroup_ = false;
};

}  // namespace wl
