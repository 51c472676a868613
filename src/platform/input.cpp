#include "input.h"

#include <algorithm>

namespace wl {

namespace {

bool changesHold(const RawPointer& e, bool held) {
    return (e.kind == RawPointer::Down && !held) || (e.kind == RawPointer::Up && held);
}

// A finger or a mouse beyond the window's edge (a mouse dragged out of it, a touch on the
// screen's rim, a point remapped after the screen turned) stands at the edge: within the centres
// of the outermost pixels, so that the top row and the right column count as on the screen.
Vec2 onScreen(Vec2 p, int width, int height) {
    float w = float(std::max(width, 1)), h = float(std::max(height, 1));
    return {std::clamp(p.x, 0.5f, w - 0.5f), std::clamp(p.y, 0.5f, h - 0.5f)};
}

}  // namespace

void Input::beginFrame(int screenWidth, int screenHeight) {
    pressed_ = released_ = false;
    // A frame takes the waiting pointer events up to its first press or release, which it shows
    // at that event's own position; whatever came after waits for the next frame. So every
    // handler sees each press and release in order and where it happened.
    size_t used = 0;
    while (used < queue_.size()) {
        const RawPointer& e = queue_[used++];
        position_ = onScreen(e.position, screenWidth, screenHeight);
        if (!changesHold(e, held_)) continue;
        if (e.kind == RawPointer::Down) pressed_ = held_ = true;
        else { released_ = true; held_ = false; }
        break;
    }
    queue_.erase(queue_.begin(), queue_.begin() + long(used));
    for (const auto& k : keys_) {
        if (k.down) heldKeys_.insert(k.key);
        else heldKeys_.erase(k.key);
    }
    keys_.clear();
}

void Input::remap(const std::function<Vec2(Vec2)>& toNewPixels, int newWidth, int newHeight) {
    position_ = onScreen(toNewPixels(position_), newWidth, newHeight);
    for (auto& e : queue_) e.position = toNewPixels(e.position);
}

}  // namespace wl
