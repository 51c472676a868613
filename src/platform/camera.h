#pragma once
// The main orthographic camera: it looks along +z from its object, sizeUnits high.
#include "math.h"
#include "object.h"

namespace wl {

class Camera {
public:
    ObjectRef object;           // the camera stands where this object is
    float orthoSize = 10;       // half the view's height in world units
    Color background{0.5f, 0.75f, 0.95f, 1};
    // The light the scene is seen in, multiplied into every sprite and particle but those of
    // objects that keep their own light: whatever is made, wherever it hangs, takes it.
    Color light{1, 1, 1, 1};

    // The widest picture of the woodland, for its height: its 50 units by the view's 20. A wider
    // screen shows the picture whole in its middle, with black beside it, never what lies beyond
    // the woodland's ends.
    static constexpr float kWidestAspect = 2.5f;

    void setScreenSize(int w, int h) { width_ = w > 0 ? w : 1; height_ = h > 0 ? h : 1; }
    int screenWidth() const { return width_; }
    int screenHeight() const { return height_; }
    // Where the picture stands on the screen, in pixels: the whole screen unless it is wider
    // than the widest picture. Viewport units are the picture's.
    int pictureWidth() const;
    int pictureLeft() const { return (width_ - pictureWidth()) / 2; }
    float aspect() const { return float(pictureWidth()) / float(height_); }
    float pixelsPerUnit() const { return float(height_) / (2 * orthoSize); }
    // Screen pixels to a point of the window (a CSS pixel in a browser): 2 or 3 on a dense
    // screen. What a finger must reach is measured in points.
    void setPixelsPerPoint(float p) { pixelsPerPoint_ = p > 0 ? p : 1; }
    float pixelsPerPoint() const { return pixelsPerPoint_; }

    Vec2 center() const;
    Vec2 viewportToWorld(Vec2 v) const;
    Vec2 worldToViewport(Vec2 w) const;
    Vec2 screenToViewport(Vec2 s) const {
        return {(s.x - float(pictureLeft())) / float(pictureWidth()), s.y / float(height_)};
    }
    Vec2 viewportToScreen(Vec2 v) const { return {float(pictureLeft()) + v.x * float(pictureWidth()), v.y * float(height_)}; }
    Vec2 screenToWorld(Vec2 s) const;
    Vec2 worldToScreen(Vec2 w) const;

private:
    int width_ = 1280, height_ = 720;
    float pixelsPerPoint_ = 1;
};

}  // namespace wl
