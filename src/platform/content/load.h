#pragma once
// Loading the authored content: the scene and its templates from JSON, every reference, sprite,
// sound and child that a behaviour declares checked before anything starts. Each template is
// built once into a prefab that the scene copies for every clone; the scene is built the same
// way, and both are tried in a scene of their own, their behaviours started once, before the
// real scene is made. A fault is one ContentError naming the file, the place inside it and what
// is wrong.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace wl {

class Scene;
class Object;
class Resources;
class BehaviourRegistry;
struct Template;

class ContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads every template under DIR/templates and the scene DIR/<sceneFile> into the scene, then
// calls each behaviour's onCreate. Throws ContentError, leaving the scene as it was.
void loadScene(Scene& scene, const BehaviourRegistry& registry, const std::string& sceneFile = "scene/woodland.json");

// Builds one object tree from a JSON definition and makes it in the scene (tests and tools).
Object& buildObject(Scene& scene, const BehaviourRegistry& registry, const nlohmann::json& def,
                    const std::string& file, Object* parent = nullptr);

// Builds one template from its JSON definition into the resources, under `name` (tests and tools;
// loadScene builds the content's own). The templates it names must be there already.
const Template& buildTemplate(Resources& resources, const BehaviourRegistry& registry, const std::string& name,
                              const nlohmann::json& def);

// Reads the text of one content file: no NUL bytes, no key twice in an object, numbers within a
// double's range, nesting at most kMaxContentDepth deep. Throws ContentError naming the place.
constexpr size_t kMaxContentDepth = 64;
constexpr uint64_t kMaxContentBytes = 16u << 20;
nlohmann::json parseContentJson(const std::string& text, const std::string& file);

}  // namespace wl
