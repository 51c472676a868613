#pragma once
// Loading the authored content: the scene and its templates from JSON, every reference, sprite
// and sound checked before anything starts. A fault is one ContentError naming the file, the
// place inside it and what is wrong.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "math.h"

namespace wl {

class Scene;
class Object;
class Behaviour;
class BehaviourRegistry;
class ClassDescriber;
struct AnimatorData;

class ContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Template {
    std::string name;
    std::string file;
    nlohmann::json def;
    Vec3 position{0, 0, 0};
    Vec3 euler{0, 0, 0};
    const BehaviourRegistry* registry = nullptr;
    // An animator's states, read from `def` at the first clone and shared by every later one (they
    // are never changed): by the animator's definition inside `def`.
    mutable std::map<const nlohmann::json*, std::shared_ptr<const AnimatorData>> animators;
};

// Behaviour classes by name (the name each class gives itself through WL_BEHAVIOUR), with the
// class-wide variables each declares in its Shared.
class BehaviourRegistry {
public:
    using Factory = std::function<std::unique_ptr<Behaviour>()>;
    using ClassDescription = std::function<void(const Scene&, ClassDescriber&)>;
    // A class made by a factory of its own (tests hand their probes a log this way).
    void add(const std::string& className, Factory f) {
        factories_[className] = std::move(f);
        handlers_.clear();
    }
    template <class T> void add() {
        add(T::kClassName, [] { return std::make_unique<T>(); });
        if constexpr (requires { typename T::Shared; })
            classes_.push_back({T::kClassName, [](const Scene& s, ClassDescriber& d) { T::shared(s).describe(d); }});
    }
    std::unique_ptr<Behaviour> make(const std::string& className) const;
    bool has(const std::string& className) const { return factories_.count(className) != 0; }
    // A scene's class-wide variables as the dump shows them: text variables (the hour, the
    // season) by their own name at the top, every other one under "classVariables" as "Class.name".
    nlohmann::json classVariables(const Scene& scene) const;
    // "Class.Handler" calls already found to name a class here and a pointer handler it declares:
    // a binding in a template is checked once, not at every clone.
    bool knownHandler(const std::string& call) const { return handlers_.count(call) != 0; }
    void addKnownHandler(const std::string& call) const { handlers_.insert(call); }

private:
    struct ClassVariables {
        std::string className;
        ClassDescription describe;
    };
    std::map<std::string, Factory> factories_;
    std::vector<ClassVariables> classes_;
    mutable std::set<std::string, std::less<>> handlers_;
};

// Loads every template under DIR/templates and the scene DIR/scene/woodland.json into the scene,
// then calls each behaviour's onCreate. Throws ContentError.
void loadScene(Scene& scene, const BehaviourRegistry& registry, const std::string& sceneFile = "scene/woodland.json");

// Builds one object tree from a JSON definition (used by tests and tools); throws ContentError.
Object& buildObject(Scene& scene, const BehaviourRegistry& registry, const nlohmann::json& def,
                    const std::string& file, Object* parent = nullptr);

// Reads the text of one content file: no NUL bytes, no key twice in an object, numbers within a
// double's range, nesting at most kMaxContentDepth deep. Throws ContentError naming the place.
constexpr size_t kMaxContentDepth = 64;
constexpr uint64_t kMaxContentBytes = 16u << 20;
nlohmann::json parseContentJson(const std::string& text, const std::string& file);

// Clones a template; the clone is named after it plus "(Clone)".
Object& instantiateTemplate(Scene& scene, const Template& t, const Vec3* position, const Vec3* euler);

}  // namespace wl
