#pragma once
// Drawing into memory, for SDL's software renderer (headless pictures, or a window without GL):
// that renderer turns a sprite by making a turned copy of it at every draw, and its triangles
// sample the nearest texel only. Here a quad is drawn the way the batched draw draws it on a GPU:
// each pixel whose centre falls inside the quad (grown by the raster's transparent border) reads
// the raster with linear filtering and is blended over what is there, premultiplied.
#include <cstdint>

#include "platform/render.h"

namespace wl::sdl::soft {

// 32-bit pixels, alpha in the top byte, colour premultiplied where the raster is read.
struct Pixels {
    uint32_t* at = nullptr;
    int w = 0, h = 0;
    int pitch = 0;  // in pixels
};

// The pixels a draw may change: x0 <= x < x1, y0 <= y < y1.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A raster in a page: w x h texels at (x, y), inside a transparent border at least `border`
// texels wide that the page holds too.
struct Raster {
    const uint32_t* page = nullptr;
    int pitch = 0;  // the page's row, in pixels
    int x = 0, y = 0, w = 0, h = 0;
    int border = 0;
    // How far beyond its edges the raster is drawn, in texels: half a texel for a soft edge
    // fading into a transparent border; none for a picture stretched to end at its quad's edges.
    float reach = 0.5f;
};

// Tint and opacity, premultiplied, each 0 to 256.
struct Tint {
    int r = 256, g = 256, b = 256, a = 256;
};
Tint premultiplied(Color tint);

// The quad as the canvas hands it over (pixels, origin top left, turned clockwise about its
// pivot, mirrored inside by a flip). texelForPixel: upright at the raster's own size on whole
// pixels, where each pixel reads one texel.
void drawQuad(Pixels into, Box clip, const Raster& raster, const Quad& q, Tint tint, bool texelForPixel);

// One pixel of a plain colour (not premultiplied) blended over the pixel the point falls in.
void drawDot(Pixels into, Box clip, Vec2 at, Color color);

}  // namespace wl::sdl::soft
