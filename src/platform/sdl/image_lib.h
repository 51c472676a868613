#pragma once
// SDL_image, loaded late (see late_library.h): a warm start's first picture comes from the raster
// cache and a headless run that takes no screenshot draws nothing, so neither waits for it and
// the dozen libraries it brings (PNG, JPEG, TIFF, WebP and theirs).
#include <SDL_image.h>

#include "platform/sdl/late_library.h"

namespace wl::sdl {

#define WL_IMAGE_FUNCTIONS(X) X(IMG_, LoadSizedSVG_RW) X(IMG_, SavePNG)

struct ImageApi {
    WL_LATE_TABLE(WL_IMAGE_FUNCTIONS)
};

using ImageLibrary = LateLibrary<ImageApi>;
constexpr const char* kImageFile = "libSDL2_image-2.0.so.0";

// The process's one, loading the installed SDL_image.
ImageLibrary& imageLibrary();

// SDL_image's calls through the process's library, waiting for it if it is still loading.
// Without it they fail as SDL_image's own would: null or -1, the reason in SDL_GetError().
SDL_Surface* loadSizedSvg(SDL_RWops* svg, int width, int height);
int savePng(SDL_Surface* surface, const char* file);

}  // namespace wl::sdl
