#ifdef __EMSCRIPTEN__
#include "platform/sdl/svg_raster.h"

#include <emscripten.h>

namespace wl::sdl {

namespace {

// The page's decoded picture of this SVG text (0: none) and the raster size SDL_image would give
// it: the largest uniform scale that fits w x h, each side rounded up, in single precision as there.
// A picture is a rectangle of a decoded image (many sprites share one: svg-pictures.js).
EM_JS(int, wl_svg_fit, (const char* svg, int length, int w, int h, int* outW, int* outH), {
    var pictures = Module['svgPictures'];
    var id = pictures ? pictures.byText.get(UTF8ToString(svg, length)) || 0 : 0;
    if (!id) return 0;
    var fit = pictures.fit(pictures.list[id - 1], w, h);
    HEAP32[outW >> 2] = fit[0];
    HEAP32[outH >> 2] = fit[1];
    return id;
});

// Draws picture id, at the scale that fits askedW x askedH, into the w x h ARGB8888 pixels
// (straight alpha, as SDL_image gives).
EM_JS(int, wl_svg_paint, (int id, int w, int h, int askedW, int askedH, void* pixels, int pitch), {
    var drawn = Module['svgPictures'].draw(Module['svgPictures'].list[id - 1], w, h, askedW, askedH, 0, null, true);
    if (!drawn) return 0;
    var rgba = new Uint32Array(drawn.canvas.getContext('2d').getImageData(0, 0, w, h).data.buffer);
    var heap = HEAPU32;
    // RGBA bytes to ARGB words: red and blue change places.
    for (var y = 0; y < h; ++y) {
        var from = y * w, to = (pixels + y * pitch) >> 2;
        for (var x = 0; x < w; ++x) {
            var v = rgba[from + x];
            heap[to + x] = (v & 0xff00ff00) | ((v & 0xff) << 16) | ((v >>> 16) & 0xff);
        }
    }
    Module['svgPictures'].drawn++;
    return 1;
});

// Puts picture id's raster (drawn ahead while the program downloaded, or drawn now) into the
// texture bound to the WebGL context, premultiplied as the browser keeps it, its border's top left
// at (x - border, y - border); and writes each row's first and last non-transparent column.
EM_JS(int, wl_svg_upload, (int id, int fitW, int fitH, int askedW, int askedH, int x, int y, int border, int* first,
                           int* last), {
    var pictures = Module['svgPictures'];
    var key = pictures.key(id, fitW, fitH, askedW, askedH, border);
    var drawn = pictures.early ? pictures.early.get(key) : null;
    if (drawn) {
        pictures.early.delete(key);
        pictures.aheadUsed++;
    } else {
        drawn = pictures.draw(pictures.list[id - 1], fitW, fitH, askedW, askedH, border);
    }
    if (!drawn || typeof GLctx === 'undefined' || !GLctx) return 0;
    GLctx.pixelStorei(GLctx.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
    GLctx.texSubImage2D(GLctx.TEXTURE_2D, 0, x - border, y - border, GLctx.RGBA, GLctx.UNSIGNED_BYTE, drawn.canvas);
    GLctx.pixelStorei(GLctx.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    HEAP32.set(drawn.first, first >> 2);
    HEAP32.set(drawn.last, last >> 2);
    pictures.drawn++;
    return 1;
});

}  // namespace

int browserPictureSize(const std::string& svg, int w, int h, int& fitW, int& fitH) {
    fitW = fitH = 0;
    return wl_svg_fit(svg.data(), int(svg.size()), w, h, &fitW, &fitH);
}

bool paintBrowserPicture(int picture, int fitW, int fitH, int w, int h, int x, int y, int border, int* first, int* last) {
    return wl_svg_upload(picture, fitW, fitH, w, h, x, y, border, first, last) != 0;
}

SDL_Surface* rasteriseSvg(const std::string& svg, int w, int h) {
    int fitW = 0, fitH = 0;
    const int id = wl_svg_fit(svg.data(), int(svg.size()), w, h, &fitW, &fitH);
    if (id <= 0 || fitW <= 0 || fitH <= 0) {
        SDL_SetError("the browser could not decode it");
        return nullptr;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, fitW, fitH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    if (wl_svg_paint(id, fitW, fitH, w, h, surface->pixels, surface->pitch)) return surface;
    SDL_FreeSurface(surface);
    SDL_SetError("the browser could not draw it");
    return nullptr;
}

}  // namespace wl::sdl
#endif
