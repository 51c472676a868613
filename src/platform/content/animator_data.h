#pragma once
// An animator's states, clips, parameters and transitions read from the content, once per prefab:
// every clone shares what is read here (it is never changed). A clip's tracks name children by
// path; each path is checked against the object that carries the animator, once its children
// are read, so a track that animates nothing stops the load instead of being skipped.
#include "internal.h"

#include <memory>

#include "../animator.h"
#include "build.h"
#include "json.h"

namespace wl::content {

std::shared_ptr<const AnimatorData> readAnimatorData(Resources& res, const BehaviourRegistry& registry, const json& j,
                                                     const Place& p);

// Every track's path leads to an object below `owner` (the object that carries the animator).
void checkTrackPaths(const AnimatorData& data, const Build& b, PrefabIndex owner, const Place& p);

}  // namespace wl::content
