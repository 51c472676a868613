#pragma once
// The object layers the woodland gives a meaning to, named once here for the code and for the
// content (which may write "layer": "branches" as well as a number). Layers filter physics
// contacts pair by pair and limit point queries; the others, up to 31, have no meaning yet.
#include <string_view>

namespace wl::layer {

constexpr int kDefault = 0;
// Left out of default point queries: a press on a leaf cluster reaches the branch behind it.
constexpr int kIgnoreQueries = 2;
constexpr int kNuts = 10;
constexpr int kBranches = 11;
// A snowball while the finger holds it: it passes through branches (contacts with kBranches off).
constexpr int kHeldSnowball = 12;
// Where the scenery takes taps (the sky, the far hills): left out of default point queries, and a
// press takes it only when nothing else lies under the finger or within a fingertip of it.
constexpr int kBackdrop = 13;

constexpr int kCount = 32;

// The layer a content name stands for, or -1 for a name that is not one of them.
inline int byName(std::string_view name) {
    struct Named {
        std::string_view name;
        int layer;
    };
    constexpr Named names[] = {{"default", kDefault},
                               {"ignoreQueries", kIgnoreQueries},
                               {"nuts", kNuts},
                               {"branches", kBranches},
                               {"heldSnowball", kHeldSnowball},
                               {"backdrop", kBackdrop}};
    for (const Named& n : names)
        if (n.name == name) return n.layer;
    return -1;
}

}  // namespace wl::layer
