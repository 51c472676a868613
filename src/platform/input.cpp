#include "input.h"

namespace wl {

void Input::beginFrame() {
    pressed_ = released_ = false;
    for (const auto& e : queue_) {
        position_ = e.position;
        switch (e.kind) {
            case RawPointer::Down:
                if (!held_) { pressed_ = true; held_ = true; }
                break;
            case RawPointer::Up:
                if (held_) { released_ = true; held_ = false; }
                break;
            case RawPointer::Move:
                break;
        }
    }
    queue_.clear();
    for (const auto& k : keys_) {
        if (k.down) heldKeys_.insert(k.key);
        else heldKeys_.erase(k.key);
    }
    keys_.clear();
}

}  // namespace wl
