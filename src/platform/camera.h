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

    void setScreenSize(int w, int h) { width_ = w > 0 ? w : 1; height_ = h > 0 ? h : 1; }
    int screenWidth() const { return width_; }
    int screenHeight() const { return height_; }
    float aspect() const { return float(width_) / float(height_); }
    float pixelsPerUnit() const { return float(height_) / (2 * orthoSize); }
    // Screen pixels to a point of the window (a CSS pixel in a browser): 2 or 3 on a dense
    // screen. What a finger must reach is measured in points.
    void setPixelsPerPoint(float p) { pixelsPerPoint_ = p > 0 ? p : 1; }
    float pixelsPerPoint() const { return pixelsPerPoint_; }

    Vec2 center() const;
    Vec2 viewportToWorld(Vec2 v) const;
    Vec2 worldToViewport(Vec2 w) const;
    Vec2 screenToViewport(Vec2 s) const { return {s.x / width_, s.y / height_}; }
    Vec2 viewportToScreen(Vec2 v) const { return {v.x * width_, v.y * height_}; }
    Vec2 screenToWorld(Vec2 s) const;
    Vec2 worldToScreen(Vec2 w) const;

private:
    int width_ = 1280, height_ = 720;
    float pixelsPerPoint_ = 1;
};

}  // namespace wl
