#pragma once
// Drawing the scene: the platform gathers what is shown, far to near, and hands each sprite to a
// canvas (the SDL renderer in play and headless; nothing at all in pure simulation tests).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math.h"

namespace wl {

class Scene;
struct SpriteAsset;

// One sprite as the canvas draws it, in screen pixels with the origin at the TOP left.
struct Quad {
    Vec2 pivot;        // where the sprite's pivot lands on screen
    Vec2 size;         // width and height in pixels (before rotation), always positive
    Vec2 pivotInQuad;  // the pivot measured from the quad's top left, in pixels
    float angle = 0;   // degrees, clockwise on screen
    bool flipX = false, flipY = false;
};

// What a canvas knows of a sprite's picture once it has rasterised it at a density (known false
// before, or for a canvas that keeps no pixels).
struct Coverage {
    bool known = false;
    int w = 0, h = 0;        // the raster's texels
    float transparent = 0;   // the share of them that are wholly transparent
    // Every row from this one to the bottom is wholly opaque, so nothing behind them can show;
    // h when there is no such row.
    int opaqueFromRow = 0;
};

// What a frame fills, in screens (an area over the screen's area): what the draw leaves out no
// renderer spends time on, and what it hands over every renderer must blend, pixel by pixel.
struct Fill {
    double screens = 0;      // the quads and dots drawn, clipped to the screen and to their clips
    double transparent = 0;  // of those, the screens over wholly transparent texels
    double hidden = 0;       // the screens left out because an opaque picture nearer covers them
    double kept = 0;         // the screens laid down in one copy from a kept picture (not blended)
};

class Canvas;
struct DrawLists;
struct DrawStats;
DrawStats drawScene(Scene& scene, Canvas& canvas);

class Canvas {
public:
    Canvas();
    virtual ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Clears the picture (pixels, where the scene shows) to the background and what lies beside
    // it, on a screen wider than the widest picture, to black.
    virtual void begin(Color background, const Rect& picture) = 0;
    // The whole screen one picture.
    void begin(Color background) { begin(background, {0, 0, float(width()), float(height())}); }
    // ppu: the screen's pixels per world unit, so the sprite is rasterised sharp at this density.
    virtual void draw(const SpriteAsset& sprite, float ppu, const Quad& q, Color tint) = 0;
    // One-pixel dots of one colour, each covering the pixel its point falls in (pixels, origin
    // top left): thousands of far-off drops cost a vertex each, not a textured quad each.
    virtual void drawPoints(const Vec2* pixels, int count, Color color) = 0;
    // Called before begin() for each sprite in view that has no texture at this density yet, so
    // a canvas can make them all before it draws anything (a texture written while draws that
    // read it wait makes a renderer finish those first).
    virtual void prepare(const SpriteAsset& /*sprite*/, float /*ppu*/) {}
    virtual void end() = 0;
    // Later draws show only inside this rectangle of pixels (x, y its top left); none: everywhere.
    // A canvas that cannot clip draws masked sprites whole.
    virtual void setClip(const Rect* /*pixels*/) {}
    virtual bool screenshot(const std::string& pngFile, std::string& why) = 0;
    // The sprite's picture at this density, as far as the canvas knows it (after prepare()).
    virtual Coverage coverage(const SpriteAsset& /*sprite*/, float /*ppu*/) const { return {}; }

    // The frame's far part, the first draws standing as they stood the frame before (the sky, the
    // hills, the light and the fog while the view rests), may be kept as a picture of the canvas's
    // own and laid down again in one plain copy instead of being blended anew. Right after
    // begin(): startKeeping() keeps what is drawn from then on (over the background) until
    // stopKeeping(), which lays it down; or layKept() lays down the picture kept before, in place
    // of those draws, and says whether it could.
    virtual bool canKeep() const { return false; }
    virtual void startKeeping() {}
    virtual void stopKeeping() {}
    virtual bool layKept() { return false; }

private:
    friend DrawStats drawScene(Scene& scene, Canvas& canvas);
    // The draw's lists, kept with the canvas from frame to frame: once the woodland stops
    // growing, a frame's draw allocates nothing.
    std::unique_ptr<DrawLists> lists_;
};

struct DrawStats {
    int sprites = 0;
    int particles = 0;
    Fill fill;
};

// Draws every shown sprite of active objects and every live particle, far (high z) to near,
// objects of equal z in creation order, each in the camera's light unless its object (or one above
// it) keeps its own. Sprites marked masked are drawn clipped to the bounds of
// each active mask sprite (once per mask), and not at all while no mask is active. Whatever lies
// behind the wholly opaque bottom rows of nearer upright pictures that together span the screen
// (the ground, a black overlay) is clipped away: it could not show.
DrawStats drawScene(Scene& scene, Canvas& canvas);

}  // namespace wl
