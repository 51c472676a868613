/*
 * Sets the ring animator's "held" flag anew each frame from the pointer state.
 */
#include "HoldRing.h"

#include "platform/animator.h"
#include "platform/scene.h"

namespace wl {

void HoldRing::update() {
    // The alive test keeps a button that is gone from matching an empty press target.
    bool held = scene().input().pointerHeld() && scene().pressTarget() == button.get() && button.alive();
    ring->animator()->setBool("held", held);
}

}  // namespace wl
