/*
 * Sends SVG loading and PNG saving through one shared, late-loaded function table, turning a
 * missing library into an ordinary failed call.
 */
#include "platform/sdl/image_lib.h"

namespace wl::sdl {

ImageLibrary& imageLibrary() {
    // Constructing it loads nothing; start() or the first api() does.
    static ImageLibrary library(kImageFile);
    return library;
}

namespace {
const ImageApi* image() {
    const ImageApi* api = imageLibrary().api();
    if (!api) SDL_SetError("no SDL_image: %s", imageLibrary().error().c_str());
    return api;
}
}  // namespace

SDL_Surface* loadSizedSvg(SDL_RWops* svg, int width, int height) {
    const ImageApi* api = image();
    return api ? api->LoadSizedSVG_RW(svg, width, height) : nullptr;
}

int savePng(SDL_Surface* surface, const char* file) {
    const ImageApi* api = image();
    return api ? api->SavePNG(surface, file) : -1;
}

}  // namespace wl::sdl
