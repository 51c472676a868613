#pragma once
// Pieces of the woodland made directly, as the tree growing makes them, for tests that need
// exact angles, thicknesses and places rather than what a finger's drag gives.
#include "platform/content/load.h"
#include "platform/prefab.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/layers.h"

namespace wl::test {

// A segment: a holder named "tree" at base, turned r degrees (0 up, 90 left), carrying a branch
// piece of scale (thickness, length, 1). Returns the branch piece.
inline Object& segment(Scene& s, Vec2 base, float r, float thickness = 0.5f, float length = 2, Object* parent = nullptr) {
    Object& holder = s.create("tree");
    holder.setPosition({base.x, base.y, 0});
    if (parent) holder.setParent(parent, true);
    Object& piece = s.instantiate(*s.resources().findTemplate("branch"), {base.x, base.y, 0}, {0, 0, 0});
    piece.setLocalScale({thickness, length, 1});
    piece.setParent(&holder, true);
    piece.setLayer(layer::kBranches);
    holder.setEuler({0, 0, r});
    return piece;
}

// A leaf cluster of the given scale in a holder named "leaf" at z -5 on a segment's holder (or
// on its own). Returns the cluster.
inline Object& cluster(Scene& s, Vec2 at, float scale = 1, Object* segmentHolder = nullptr) {
    Object& holder = s.create("leaf");
    holder.setPosition({at.x, at.y, -5});
    if (segmentHolder) holder.setParent(segmentHolder, true);
    Object& c = s.instantiate(*s.resources().findTemplate("leaf"), {at.x, at.y, -5}, {0, 0, 0});
    c.setLocalScale({scale, scale, 1});
    c.setParent(&holder, true);
    return c;
}

inline Object& nutAt(Scene& s, Vec2 at, float scale = 0.9f) {
    Object& n = s.instantiate(*s.resources().findTemplate("nut"), {at.x, at.y, 0}, {0, 0, 0});
    n.setLocalScale({scale, scale, 1});
    return n;
}

inline Object& clone(Scene& s, const char* name, Vec3 at) {
    return s.instantiate(*s.resources().findTemplate(name), at, {0, 0, 0});
}

}  // namespace wl::test
