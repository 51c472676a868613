#pragma once
// Content into prefabs: one object definition at a time (its keys, placement, parts, behaviours,
// bindings and children, or a placed copy of another template), then the behaviours' declarations
// and the bindings' targets once every object of the prefab is known.
#include "internal.h"

#include "build.h"

namespace wl::content {

// Reads an object and its children into the build; returns its number. `parent` is -1 for a
// top-level object.
PrefabIndex readObject(Build& b, const json& j, const Place& p, PrefabIndex parent);
// Fills what waits for every object: fields and declarations, binding targets.
void finishBuild(Build& b);

// A template's definition into its prefab and outline.
void buildTemplatePrefab(Load& load, Template& t, const json& def);

}  // namespace wl::content
