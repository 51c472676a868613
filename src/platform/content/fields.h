#pragma once
// Filling what a behaviour's describe() declares, at load: each field read from the content and
// checked, each child, part, resource, sound and template child resolved and checked, and the
// result kept, in describe()'s order, as the values every clone is filled from. Also the names of
// the pointer handlers and animation events that content binds ("Class.Handler"), and bindings.
#include "internal.h"

#include <string>

#include "build.h"
#include "json.h"

namespace wl::content {

// Runs describe() on a new behaviour of the pending one's class against the content and keeps
// what every declaration resolved to in the prefab.
void recordDeclarations(Build& b, const PendingBehaviour& pending);

// A handler named "Class.Handler": the class must exist and declare that handler.
void checkHandlerName(const BehaviourRegistry& registry, const std::string& call, const Place& p);

// An object's pointer bindings, into its prefab entry; targets wait in the build for every object.
void readBindings(Build& b, PrefabIndex object, size_t entry, const json& list, const Place& p);
void resolveBindingTargets(Build& b);

}  // namespace wl::content
