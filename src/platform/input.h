#pragma once
// One pointer (mouse and touch are the same pointer) and the keyboard, as the frame sees them.
#include <functional>
#include <set>
#include <vector>

#include "math.h"

namespace wl {

struct RawPointer {
    enum Kind { Down, Move, Up } kind;
    Vec2 position;  // screen pixels, origin bottom left
};

class Input {
public:
    // Called by the platform backend (or a replay) between frames.
    void queuePointer(RawPointer e) { queue_.push_back(e); }
    void queueKey(char key, bool down) { keys_.push_back({key, down}); }

    // Called at the input phase of the frame: this frame's state from what was queued, every
    // position kept to a screen of this many pixels.
    void beginFrame(int screenWidth, int screenHeight);

    // The screen changed size: the held position and the events still waiting were measured on
    // the old screen; the function maps an old pixel to the new pixel showing the same point,
    // and the held position stays on the new screen (a point near the side of a wide screen may
    // lie beyond a narrower one).
    void remap(const std::function<Vec2(Vec2)>& toNewPixels, int newWidth, int newHeight);

    Vec2 pointerPosition() const { return position_; }  // pixels
    bool pointerPressed() const { return pressed_; }    // went down this frame
    bool pointerReleased() const { return released_; }  // went up this frame
    bool pointerHeld() const { return held_; }
    bool key(char k) const { return heldKeys_.count(k) != 0; }

private:
    struct KeyEvent { char key; bool down; };
    std::vector<RawPointer> queue_;
    std::vector<KeyEvent> keys_;
    Vec2 position_{0, 0};
    bool pressed_ = false, released_ = false, held_ = false;
    std::set<char> heldKeys_;
};

}  // namespace wl
