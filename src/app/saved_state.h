#pragma once
// The toy's saved state: the keys SystemControl keeps in the store and the values it writes to
// them. A store holding anything else under these keys was not written by the toy and reads as a
// damaged one does.
#include <cstdint>

#include "platform/store.h"

namespace wl {

inline const Store::Ranges kSavedState = {
    {"TUTORIAL", {0, INT32_MAX}},  // the play counter: 0 until a tutorial ends, then one a start
    {"REVIEW", {0, 1}},            // 1 once the review prompt was answered
};

}  // namespace wl
