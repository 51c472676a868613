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
    var picture = pictures.list[id - 1];
    var scale = Math.min(Math.fround(w / picture.w), Math.fround(h / picture.h));
    HEAP32[outW >> 2] = Math.ceil(Math.fround(picture.w * scale));
    HEAP32[outH >> 2] = Math.ceil(Math.fround(picture.h * scale));
    return id;
});

// Draws picture id, at the scale that fits askedW x askedH, into the w x h ARGB8888 pixels
// (straight alpha, as SDL_image gives).
EM_JS(int, wl_svg_paint, (int id, int w, int h, int askedW, int askedH, void* pixels, int pitch), {
    var picture = Module['svgPictures'].list[id - 1];
    var canvas = Module['svgCanvas'];
    if (!canvas) {
        canvas = Module['svgCanvas'] = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(w, h)
                                                                            : document.createElement('canvas');
    }
    canvas.width = w;
    canvas.height = h;
    var g = canvas.getContext('2d', {willReadFrequently: true});
    if (!g) return 0;
    var scale = Math.min(Math.fround(askedW / picture.w), Math.fround(askedH / picture.h));
    g.clearRect(0, 0, w, h);
    g.drawImage(picture.img, picture.x, picture.y, picture.w, picture.h, 0, 0, picture.w * scale, picture.h * scale);
    var rgba = new Uint32Array(g.getImageData(0, 0, w, h).data.buffer);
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

// Draws picture id as wl_svg_paint does, inside a transparent border, straight into the texture
// bound to the WebGL context (premultiplied, as the browser keeps it), and writes each row's first
// and last non-transparent column.
EM_JS(int, wl_svg_upload, (int id, int fitW, int fitH, int askedW, int askedH, int x, int y, int border, int* first,
                           int* last), {
    var picture = Module['svgPictures'].list[id - 1];
    var canvas = Module['svgCanvas'];
    var w = fitW + 2 * border, h = fitH + 2 * border;
    if (!canvas) {
        canvas = Module['svgCanvas'] = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(w, h)
                                                                            : document.createElement('canvas');
    }
    canvas.width = w;
    canvas.height = h;
    var g = canvas.getContext('2d', {willReadFrequently: true});
    if (!g || typeof GLctx === 'undefined' || !GLctx) return 0;
    var scale = Math.min(Math.fround(askedW / picture.w), Math.fround(askedH / picture.h));
    g.clearRect(0, 0, w, h);
    g.drawImage(picture.img, picture.x, picture.y, picture.w, picture.h, border, border, picture.w * scale,
                picture.h * scale);
    GLctx.pixelStorei(GLctx.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
    GLctx.texSubImage2D(GLctx.TEXTURE_2D, 0, x - border, y - border, GLctx.RGBA, GLctx.UNSIGNED_BYTE, canvas);
    GLctx.pixelStorei(GLctx.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    var alpha = g.getImageData(border, border, fitW, fitH).data;
    var heap = HEAP32, f = first >> 2, l = last >> 2;
    for (var row = 0; row < fitH; ++row) {
        var at = row * fitW * 4 + 3, a = 0, b = fitW - 1;
        while (a < fitW && alpha[at + a * 4] === 0) ++a;
        if (a === fitW) {
            heap[f + row] = fitW;
            heap[l + row] = -1;
            continue;
        }
        while (alpha[at + b * 4] === 0) --b;
        heap[f + row] = a;
        heap[l + row] = b;
    }
    Module['svgPictures'].drawn++;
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
    if (id > 0 && fitW > 0 && fitH > 0) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, fitW, fitH, 32, SDL_PIXELFORMAT_ARGB8888);
        if (surface && wl_svg_paint(id, fitW, fitH, w, h, surface->pixels, surface->pitch)) return surface;
        SDL_FreeSurface(surface);
    }
    return rasteriseSvgWithSdlImage(svg, w, h);
}

}  // namespace wl::sdl
#endif
