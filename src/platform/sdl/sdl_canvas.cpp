#include "platform/sdl/sdl_canvas.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>

#include "platform/resources.h"

namespace wl::sdl {

namespace {

Uint8 to255(float v) { return Uint8(std::lround(clamp01(v) * 255.0f)); }

// Float noise (0.3 * 100 = 30.000002) must not cost a whole extra pixel.
int ceilPixels(float v) { return int(std::ceil(v - 1e-3f)); }

}  // namespace

SdlCanvas::SdlCanvas(SDL_Renderer* renderer, bool presents) : renderer_(renderer), presents_(presents) {
    // Sprites are drawn a little larger or smaller than rasterised while they grow and shrink.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_RendererInfo info;
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0) {
        if (info.max_texture_width > 0) maxSide_ = std::min(maxSide_, info.max_texture_width);
        if (info.max_texture_height > 0) maxSide_ = std::min(maxSide_, info.max_texture_height);
    }
}

SdlCanvas::~SdlCanvas() { releaseTextures(); }

int SdlCanvas::width() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return w;
}

int SdlCanvas::height() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return h;
}

void SdlCanvas::begin(Color background) {
    drawn_ = 0;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, to255(background.r), to255(background.g), to255(background.b),
                           to255(background.a));
    SDL_RenderClear(renderer_);
}

void SdlCanvas::textureSize(Vec2 sizeUnits, float ppu, int maxSide, int& w, int& h) {
    float fw = std::max(0.0f, sizeUnits.x * ppu), fh = std::max(0.0f, sizeUnits.y * ppu);
    float longest = std::max(fw, fh);
    if (longest > float(maxSide)) {
        float s = float(maxSide) / longest;
        fw *= s;
        fh *= s;
    }
    w = std::clamp(ceilPixels(fw), 1, maxSide);
    h = std::clamp(ceilPixels(fh), 1, maxSide);
}

SDL_Texture* SdlCanvas::textureFor(const SpriteAsset& sprite, float ppu) {
    int w = 0, h = 0;
    textureSize(sprite.sizeUnits, ppu, maxSide_, w, h);
    auto it = owned_.find(&sprite);
    if (it != owned_.end()) {
        Owned& o = it->second;
        // A density so close that it gives the same pixels needs no new raster.
        if (o.w == w && o.h == h) {
            if (!o.texture) return nullptr;  // failed at this size already: say it once
            if (sprite.texture == o.texture) return o.texture;
        }
        release(sprite);
    }

    Owned made{nullptr, w, h};
    // SDL_image leaks the parsed picture of an SVG without a size, and draws nothing of it:
    // such a file is reported here instead.
    Vec2 units, pivot;
    std::string why;
    if (!parseSvgHeader(sprite.svg, units, pivot, why)) {
        lastError_ = "cannot rasterise " + (sprite.file.empty() ? sprite.path : sprite.file) + ": " + why;
        SDL_LogWarn(SDL_LOG_CATEGORY_RENDER, "%s", lastError_.c_str());
        owned_[&sprite] = made;
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(sprite.svg.data(), int(sprite.svg.size()));
    SDL_Surface* surface = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!surface) {
        lastError_ = "cannot rasterise " + (sprite.file.empty() ? sprite.path : sprite.file) + ": " + SDL_GetError();
        SDL_LogWarn(SDL_LOG_CATEGORY_RENDER, "%s", lastError_.c_str());
        owned_[&sprite] = made;
        return nullptr;
    }
    made.texture = SDL_CreateTextureFromSurface(renderer_, surface);
    SDL_FreeSurface(surface);
    if (!made.texture) {
        lastError_ = "cannot make a texture for " + sprite.path + ": " + SDL_GetError();
        SDL_LogWarn(SDL_LOG_CATEGORY_RENDER, "%s", lastError_.c_str());
        owned_[&sprite] = made;
        return nullptr;
    }
    SDL_SetTextureBlendMode(made.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(made.texture, SDL_ScaleModeLinear);
    ++rasterised_;
    owned_[&sprite] = made;
    sprite.texture = made.texture;
    sprite.texturePpu = ppu;
    return made.texture;
}

void SdlCanvas::draw(const SpriteAsset& sprite, float ppu, const Quad& q, Color tint) {
    if (q.size.x <= 0 || q.size.y <= 0 || tint.a <= 0 || ppu <= 0) return;

    // The rotated quad's bounds about its pivot (y down, so this turns clockwise on screen).
    float rad = q.angle * kDegToRad, c = std::cos(rad), s = std::sin(rad);
    float minX = q.pivot.x, maxX = q.pivot.x, minY = q.pivot.y, maxY = q.pivot.y;
    const float xs[2] = {-q.pivotInQuad.x, q.size.x - q.pivotInQuad.x};
    const float ys[2] = {-q.pivotInQuad.y, q.size.y - q.pivotInQuad.y};
    for (float x : xs) {
        for (float y : ys) {
            float sx = q.pivot.x + x * c - y * s, sy = q.pivot.y + x * s + y * c;
            minX = std::min(minX, sx);
            maxX = std::max(maxX, sx);
            minY = std::min(minY, sy);
            maxY = std::max(maxY, sy);
        }
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (maxX <= 0 || maxY <= 0 || minX >= float(w) || minY >= float(h)) return;

    SDL_Texture* texture = textureFor(sprite, ppu);
    if (!texture) return;
    SDL_SetTextureColorMod(texture, to255(tint.r), to255(tint.g), to255(tint.b));
    SDL_SetTextureAlphaMod(texture, to255(tint.a));
    SDL_FRect dst{q.pivot.x - q.pivotInQuad.x, q.pivot.y - q.pivotInQuad.y, q.size.x, q.size.y};
    SDL_FPoint centre{q.pivotInQuad.x, q.pivotInQuad.y};
    int flip = (q.flipX ? SDL_FLIP_HORIZONTAL : 0) | (q.flipY ? SDL_FLIP_VERTICAL : 0);
    if (SDL_RenderCopyExF(renderer_, texture, nullptr, &dst, double(q.angle), &centre, SDL_RendererFlip(flip)) != 0) {
        lastError_ = std::string("cannot draw ") + sprite.path + ": " + SDL_GetError();
        return;
    }
    ++drawn_;
}

void SdlCanvas::setClip(const Rect* pixels) {
    if (!pixels) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    // Whole pixels that cover the rectangle; an empty one still clips everything away.
    int x0 = int(std::floor(pixels->x)), y0 = int(std::floor(pixels->y));
    int x1 = int(std::ceil(pixels->x + pixels->width)), y1 = int(std::ceil(pixels->y + pixels->height));
    SDL_Rect r{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    SDL_RenderSetClipRect(renderer_, &r);
}

void SdlCanvas::end() {
    if (presents_) SDL_RenderPresent(renderer_);
}

bool SdlCanvas::readPixels(std::vector<uint8_t>& rgba, int& w, int& h, std::string& why) const {
    w = h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) {
        why = std::string("the renderer has no size: ") + SDL_GetError();
        return false;
    }
    rgba.assign(size_t(w) * size_t(h) * 4, 0);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) != 0) {
        why = std::string("cannot read the pixels back: ") + SDL_GetError();
        return false;
    }
    return true;
}

bool SdlCanvas::screenshot(const std::string& pngFile, std::string& why) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!readPixels(rgba, w, h, why)) return false;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        why = std::string("cannot make the picture: ") + SDL_GetError();
        return false;
    }
    int rc = IMG_SavePNG(surface, pngFile.c_str());
    SDL_FreeSurface(surface);
    if (rc != 0) {
        why = "cannot write " + pngFile + ": " + SDL_GetError();
        return false;
    }
    return true;
}

void SdlCanvas::release(const SpriteAsset& sprite) {
    auto it = owned_.find(&sprite);
    if (it == owned_.end()) return;
    if (it->second.texture) {
        // Another canvas may have put its own texture in the slot since: leave that one be.
        if (sprite.texture == it->second.texture) {
            sprite.texture = nullptr;
            sprite.texturePpu = 0;
        }
        SDL_DestroyTexture(it->second.texture);
    }
    owned_.erase(it);
}

void SdlCanvas::releaseTextures(const Resources& resources) {
    resources.forEachSprite([this](const SpriteAsset& s) { release(s); });
}

void SdlCanvas::releaseTextures() {
    while (!owned_.empty()) release(*owned_.begin()->first);
}

}  // namespace wl::sdl
