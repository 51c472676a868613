#pragma once
// A sprite's SVG text turned into pixels: as large as fits in w x h with its shape kept (so one
// side may come out a pixel short), straight alpha. In a browser the page's own SVG renderer
// draws it (svg_raster_web.cpp; the browser build carries no rasteriser of its own); everywhere
// else SDL_image's rasteriser does.
#include <SDL.h>

#include <string>

#include "platform/sdl/image_lib.h"

namespace wl::sdl {

#ifdef __EMSCRIPTEN__
// An ARGB8888 surface, or null with SDL's error set (the browser has no picture of it).
SDL_Surface* rasteriseSvg(const std::string& svg, int w, int h);
// The browser's decoded picture of the SVG (0: none) and the size it is drawn at to fit w x h.
int browserPictureSize(const std::string& svg, int w, int h, int& fitW, int& fitH);
// Draws that picture, fitW x fitH inside a transparent border, premultiplied, into the RGBA
// texture bound now, the picture's top left at (x, y); and gives each of its rows' first and last
// non-transparent column (first > last: none). False if the browser could not draw it.
bool paintBrowserPicture(int picture, int fitW, int fitH, int w, int h, int x, int y, int border, int* first, int* last);
#else
// SDL_image's rasteriser; null with SDL's error set when the SVG cannot be drawn.
inline SDL_Surface* rasteriseSvg(const std::string& svg, int w, int h) {
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), int(svg.size()));
    SDL_Surface* surface = rw ? loadSizedSvg(rw, w, h) : nullptr;
    if (rw) SDL_RWclose(rw);
    return surface;
}
#endif

}  // namespace wl::sdl
