#pragma once
// A template as plain data: built once from the content when it loads, then copied by the scene
// each time a clone is made (Scene::instantiate). Everything in it is resolved and checked already
// (resources found, paths turned into object numbers, fields read), so making a clone reads no
// file, parses nothing and can find no fault.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "behaviour.h"
#include "math.h"
#include "object.h"
#include "parts.h"
#include "particles.h"

namespace wl {

class Behaviour;
struct AnimatorData;
struct Template;

// An object of a prefab by its number: the place it takes in the order its clone makes objects
// (the prefab's own objects and those of the templates it places, depth first). -1 for none.
using PrefabIndex = int;

// What one declaration of a behaviour's describe() resolved to, kept in the order describe()
// makes them; a clone's behaviour is filled by running describe() again against these.
struct DeclaredValue {
    struct Absent {};  // an optional field the content leaves out
    struct ObjectAt {
        PrefabIndex index = -1;
    };
    std::variant<Absent, ObjectAt, const Template*, const SpriteAsset*, const AudioClip*, Color, float, int, bool,
                 std::string>
        value;
};

struct PrefabBehaviour {
    const std::function<std::unique_ptr<Behaviour>()>* make = nullptr;  // the registry's factory
    bool enabled = true;
    std::vector<DeclaredValue> declared;
};

struct PrefabBinding {
    PointerEvent event = PointerEvent::Tap;
    float holdSeconds = 0;
    std::string call;        // "Class.Handler", for the dump
    std::string className;   // "Class"
    std::string handler;     // "Handler"
    PrefabIndex target = -1; // the object whose behaviour it calls; -1 for the binding's own object
};

// A collider's shape and flags; the collider itself is made by its object, which it belongs to.
struct ColliderShape {
    ColliderKind kind = ColliderKind::Box;
    Vec2 offset{0, 0};
    Vec2 size{1, 1};
    float radius = 0.5f;
    std::vector<Vec2> points;
    float friction = 0.4f, restitution = 0, density = 0;
    bool trigger = false;
    bool quiet = false;
    bool enabled = true;
};

struct PrefabObject {
    PrefabIndex parent = -1;  // -1 for the prefab's root (or the scene's top-level objects)
    // A placed copy of another template: made whole (its behaviours filled and created) where it
    // stands, then named and placed as below. Otherwise an object of this prefab's own.
    const Template* placed = nullptr;
    std::string name;
    std::string tag = "Untagged";
    // Each set only where the content gives it, as the content gives it: absent keeps what a new
    // object has.
    std::optional<int> layer;
    std::optional<Vec3> position, euler, scale;  // local
    std::optional<bool> active;
    std::optional<bool> upright;
    std::optional<bool> ownLight;
    std::optional<Sprite> sprite;
    std::optional<ColliderShape> collider;
    std::optional<Body> body;
    std::optional<AudioSource> audio;
    std::shared_ptr<const AnimatorData> animator;
    std::optional<ParticleEmitter> particles;
    std::vector<PrefabBehaviour> behaviours;
    std::vector<PrefabBinding> bindings;
};

struct Prefab {
    // Creation order. A placed template takes one entry here and as many numbers as it makes
    // objects: `made` says how many objects a clone of this prefab makes in all.
    std::vector<PrefabObject> objects;
    std::vector<PrefabIndex> numbers;  // each entry's number (where its objects begin)
    int made = 0;
};

// What the loader knows of one object of a prefab: enough to resolve a path to it and check what
// a behaviour needs on it. Kept with the template, for content built later that places it or
// reaches into its clones.
struct ObjectOutline {
    std::string name;
    PrefabIndex parent = -1;
    std::vector<PrefabIndex> children;
    bool parts[6] = {};  // by PartKind
    std::vector<std::string> classes;
    bool carries(PartKind part) const { return parts[int(part)]; }
};

// A template by name ("nut"), as the scene and behaviours know it.
struct Template {
    std::string name;
    std::string file;        // "templates/nut.json", for the faults told about it
    Vec3 position{0, 0, 0};  // the root's own placement in the content
    Vec3 euler{0, 0, 0};
    Prefab prefab;
    std::vector<ObjectOutline> outline;  // by number, as the prefab's
};

}  // namespace wl
