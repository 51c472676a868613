#include "camera.h"

#include <algorithm>
#include <cmath>

namespace wl {

int Camera::pictureWidth() const {
    // Whole pixels, the same number of them on each side of it.
    const int widest = int(std::lround(float(height_) * kWidestAspect));
    return width_ <= widest ? width_ : widest + (width_ - widest) % 2;
}

Vec2 Camera::center() const {
    if (auto* o = object.get()) return o->position().xy();
    return {0, 0};
}

// Through pixels, so that world points on the pixel grid convert back and forth exactly.
Vec2 Camera::screenToWorld(Vec2 s) const {
    Vec2 c = center();
    float ppu = pixelsPerUnit();
    return {c.x + (s.x - float(width_) * 0.5f) / ppu, c.y + (s.y - float(height_) * 0.5f) / ppu};
}

Vec2 Camera::worldToScreen(Vec2 w) const {
    Vec2 c = center();
    float ppu = pixelsPerUnit();
    return {(w.x - c.x) * ppu + float(width_) * 0.5f, (w.y - c.y) * ppu + float(height_) * 0.5f};
}

Vec2 Camera::viewportToWorld(Vec2 v) const { return screenToWorld(viewportToScreen(v)); }

Vec2 Camera::worldToViewport(Vec2 w) const { return screenToViewport(worldToScreen(w)); }

}  // namespace wl
