#pragma once
// The state of building content into prefabs. A load holds the templates being read and what
// waits until every template is built (checks of templates' children that behaviours reach in
// clones); a build holds one prefab as it grows: the outline of every object made so far (its
// name, place in the tree, parts and behaviour classes) against which paths are resolved and
// needs checked, and the fields and bindings that wait for the objects they may name.
#include "internal.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../behaviour.h"
#include "../prefab.h"
#include "json.h"

namespace wl {
class Resources;
class BehaviourRegistry;
}

namespace wl::content {

// What an object lacks of what a behaviour needs on it ("a sprite", "the behaviour X"), or "".
std::string lacking(const ObjectOutline& o, const ObjectNeeds& needs);
const char* partName(PartKind part);

// A template's child that a behaviour reaches in clones, checked once every template is built.
struct ClonedChildCheck {
    const Template* of;
    std::string path;
    ObjectNeeds needs;
    std::string className;
    Place owner;
};

// One load of the content: the templates it reads with their definitions, the ones being built (one that places itself, directly or through others, would
// recurse without end), and the checks that wait for all of them.
struct Load {
    Load(Resources& r, const BehaviourRegistry& reg) : res(r), registry(reg) {}
    Resources& res;
    const BehaviourRegistry& registry;
    struct Source {
        Template* into;  // the template the resources hold, whose prefab this builds
        json def;
        bool built = false;
    };
    std::map<const Template*, Source> sources;  // the templates this load reads
    std::vector<const Template*> building;
    std::vector<ClonedChildCheck> clonedChildChecks;
    // The template's outline, its prefab built now if this load reads it and has not built it yet.
    const std::vector<ObjectOutline>& built(const Template& t, const Place& placedAt);
    void runClonedChildChecks();
};

// A behaviour whose fields wait for every object of the build, and a binding whose target does.
struct PendingBehaviour {
    PrefabIndex object;
    size_t entry;      // in prefab.objects
    size_t behaviour;  // in that entry's behaviours
    const json* fields;
    Place fieldsAt;
    Place owner;  // of the behaviour, for what it declares beyond its fields
};
struct PendingBinding {
    PrefabIndex object;
    size_t entry;
    size_t binding;
    const json* target;
    Place place;
};

struct Build {
    Build(Load& l, std::string_view f, bool templ) : load(l), file(f), inTemplate(templ) {}
    Load& load;
    std::string_view file;
    bool inTemplate;  // paths may not leave the tree being built, nor name the scene's objects
    Prefab prefab;
    std::vector<ObjectOutline> outlines;  // by number
    PrefabIndex root = -1;                // the top-level tree being read
    std::vector<PendingBehaviour> behaviours;
    std::vector<PendingBinding> bindings;

    // An object by path from another ("arm/hand", "..", "/Main Camera/popup" in the scene).
    PrefabIndex resolve(PrefabIndex from, const std::string& path, const Place& p) const;
};

// The object at the path from `from` ("arm/hand", "..", "." or "" for itself), or -1.
PrefabIndex walk(const std::vector<ObjectOutline>& outlines, PrefabIndex from, std::string_view path);

}  // namespace wl::content
