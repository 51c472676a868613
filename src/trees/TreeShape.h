#pragma once
// How a branch piece's world rotation about z (0 up, 90 left, 180 down, 270 right) sorts it for
// the animals: koalas cling to segments near upright, sloths creep along those near horizontal.
// The bounds themselves never count; the two sets do not overlap.

namespace wl::tree {

inline bool nearUpright(float r) { return r < 30 || r > 330 || (150 < r && r < 210); }
inline bool nearHorizontal(float r) { return (70 < r && r < 110) || (250 < r && r < 290); }

}  // namespace wl::tree
