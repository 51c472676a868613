#include "input.h"

#include <algorithm>

namespace wl {

namespace {

bool changesHold(const RawPointer& e, bool held) {
    return (e.kind == RawPointer::Down && !held) || (e.kind == RawPointer::Up && held);
}

}  // namespace

void Input::beginFrame() {
    pressed_ = released_ = false;
    // A frame shows at most one press or one release. When a press and a release (either way
    // round) arrive before the same frame, the later one and everything after it wait for the
    // next frame, so every handler sees each in order and at its own position.
    size_t used = 0;
    for (; used < queue_.size(); ++used) {
        const RawPointer& e = queue_[used];
        if (changesHold(e, held_)) {
            if (pressed_ || released_) break;
            if (e.kind == RawPointer::Down) pressed_ = held_ = true;
            else { released_ = true; held_ = false; }
            position_ = e.position;
            // Moves between this and a later press or release belong with that later one.
            bool another = std::any_of(queue_.begin() + long(used) + 1, queue_.end(), [&](const RawPointer& x) {
                return changesHold(x, held_);
            });
            if (another) { ++used; break; }
            continue;
        }
        position_ = e.position;
    }
    queue_.erase(queue_.begin(), queue_.begin() + long(used));
    for (const auto& k : keys_) {
        if (k.down) heldKeys_.insert(k.key);
        else heldKeys_.erase(k.key);
    }
    keys_.clear();
}

void Input::remap(const std::function<Vec2(Vec2)>& toNewPixels) {
    position_ = toNewPixels(position_);
    for (auto& e : queue_) e.position = toNewPixels(e.position);
}

}  // namespace wl
