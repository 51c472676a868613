#include "platform/sdl/sdl_canvas.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/resources.h"
#include "platform/sdl/image_lib.h"
#include "platform/sdl/soft_raster.h"
#include "platform/sdl/svg_raster.h"

namespace wl::sdl {

namespace {

Uint8 to255(float v) { return Uint8(std::lround(clamp01(v) * 255.0f)); }

// Float noise (0.3 * 100 = 30.000002) must not cost a whole extra pixel.
int ceilPixels(float v) { return int(std::ceil(v - 1e-3f)); }

// A GPU page's pixel format. In a browser, the byte order of its canvas (RGBA), so that the
// browser's own pictures of the sprites go into their page straight from it.
#ifdef __EMSCRIPTEN__
constexpr Uint32 kPageFormat = SDL_PIXELFORMAT_ABGR8888;
#else
constexpr Uint32 kPageFormat = SDL_PIXELFORMAT_ARGB8888;
#endif

}  // namespace

SdlCanvas::SdlCanvas(SDL_Renderer* renderer, bool presents) : renderer_(renderer), presents_(presents) {
    // Sprites are drawn a little larger or smaller than rasterised while they grow and shrink.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_RendererInfo info;
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0) {
        if (info.max_texture_width > 0) maxSide_ = std::min(maxSide_, info.max_texture_width);
        if (info.max_texture_height > 0) maxSide_ = std::min(maxSide_, info.max_texture_height);
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
}

SdlCanvas::~SdlCanvas() {
    releaseTextures();
    if (kept_) SDL_DestroyTexture(kept_);
    if (frameTexture_) SDL_DestroyTexture(frameTexture_);
    SDL_FreeSurface(frame_);
}

bool SdlCanvas::frameReady() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (w <= 0 || h <= 0) return false;
    if (frame_ && frame_->w == w && frame_->h == h) return true;
    SDL_FreeSurface(frame_);
    if (frameTexture_) SDL_DestroyTexture(frameTexture_);
    frameTexture_ = nullptr;
    frame_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (frame_ && presents_)
        frameTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    return frame_ != nullptr;
}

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

void SdlCanvas::begin(Color background, const Rect& picture) {
    vertices_.clear();
    indices_.clear();
    batchPage_ = -1;
    drawn_ = 0;
    unfiltered_ = 0;
    batches_ = 0;
    covered_ = 0;
    background_ = background;
    pictureX_ = int(std::lround(picture.x)), pictureY_ = int(std::lround(picture.y));
    pictureW_ = int(std::lround(picture.width)), pictureH_ = int(std::lround(picture.height));
    if (software_) {
        if (!frameReady()) return;
        const Uint32 colour = SDL_MapRGBA(frame_->format, to255(background.r), to255(background.g), to255(background.b),
                                          to255(background.a));
        const SDL_Rect inside{pictureX_, pictureY_, pictureW_, pictureH_};
        if (pictureX_ > 0 || pictureW_ < frame_->w) SDL_FillRect(frame_, nullptr, SDL_MapRGBA(frame_->format, 0, 0, 0, 255));
        SDL_FillRect(frame_, &inside, colour);
        return;
    }
    clearToPicture();
}

void SdlCanvas::clearToPicture() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const bool whole = pictureX_ <= 0 && pictureW_ >= w;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    const Color c = whole ? background_ : Color{0, 0, 0, 1};
    SDL_SetRenderDrawColor(renderer_, to255(c.r), to255(c.g), to255(c.b), to255(c.a));
    SDL_RenderClear(renderer_);
    if (whole) return;
    SDL_SetRenderDrawColor(renderer_, to255(background_.r), to255(background_.g), to255(background_.b),
                           to255(background_.a));
    const SDL_Rect inside{pictureX_, pictureY_, pictureW_, pictureH_};
    SDL_RenderFillRect(renderer_, &inside);
}

bool SdlCanvas::canKeep() const { return !software_ && SDL_RenderTargetSupported(renderer_); }

void SdlCanvas::startKeeping() {
    keptValid_ = false;
    if (!canKeep()) return;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (kept_ && (keptW_ != w || keptH_ != h)) {
        SDL_DestroyTexture(kept_);
        kept_ = nullptr;
    }
    if (!kept_) {
        kept_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!kept_) return;  // the far part is drawn on the frame as ever
        keptW_ = w, keptH_ = h;
        SDL_SetTextureBlendMode(kept_, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(kept_, SDL_ScaleModeNearest);
    }
    flush();
    if (SDL_SetRenderTarget(renderer_, kept_) != 0) return;
    keeping_ = true;
    // Setting the target took the clip away: what is drawn on returns it.
    clearToPicture();
}

void SdlCanvas::stopKeeping() {
    if (!keeping_) return;
    flush();
    SDL_RenderSetClipRect(renderer_, nullptr);
    keeping_ = false;
    if (SDL_SetRenderTarget(renderer_, nullptr) != 0) {
        lastError_ = std::string("cannot draw on the window again: ") + SDL_GetError();
        return;
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    keptValid_ = true;
    layKept();
}

bool SdlCanvas::layKept() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (!keptValid_ || !kept_ || keptW_ != w || keptH_ != h) return false;
    flush();
    return SDL_RenderCopy(renderer_, kept_, nullptr, nullptr) == 0;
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

bool SdlCanvas::rasterSize(const SpriteAsset& sprite, int& w, int& h) const {
    auto it = owned_.find(&sprite);
    if (it == owned_.end() || it->second.page < 0) return false;
    w = it->second.w;
    h = it->second.h;
    return true;
}

// Shelf packing: rasters go left to right along a shelf as tall as the tallest on it; a raster
// too big for a shared page gets a page of its own.
bool SdlCanvas::place(int w, int h, int& page, int& x, int& y) {
    const int bw = w + 2 * kBorder, bh = h + 2 * kBorder;
    const int side = std::min(kPageSide, maxSide_);
    auto newPage = [&](int pw, int ph) -> int {
        Page p;
        p.w = pw;
        p.h = ph;
        if (software_) {
            // Rasters go in with their transparent border, and nothing reads past it.
            p.pixels = SDL_CreateRGBSurfaceWithFormat(0, pw, ph, 32, SDL_PIXELFORMAT_ARGB8888);
            if (!p.pixels) return -1;
        } else {
            // A fresh texture's pixels are undefined: batched rasters go up with their transparent
            // border, and their strips never read past it.
            SDL_Texture* t = SDL_CreateTexture(renderer_, kPageFormat, SDL_TEXTUREACCESS_STATIC, pw, ph);
            if (!t) return -1;
            // Pages hold premultiplied colour: filtering towards a transparent border then fades
            // the edge rather than darkening it.
            SDL_SetTextureBlendMode(t, SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                                                  SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                                                  SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD));
            SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
            p.texture = t;
        }
        for (size_t i = 0; i < pages_.size(); ++i) {
            if (!pages_[i].handle()) {
                pages_[i] = p;
                return int(i);
            }
        }
        pages_.push_back(p);
        return int(pages_.size()) - 1;
    };
    if (bw > side || bh > side) {
        page = newPage(std::min(bw, maxSide_), std::min(bh, maxSide_));
        if (page < 0) return false;
        pages_[page].shelfX = pages_[page].w;  // nothing else goes in
        pages_[page].shelfY = pages_[page].h;
        x = y = kBorder;
        return true;
    }
    for (size_t i = 0; i < pages_.size(); ++i) {
        Page& p = pages_[i];
        if (!p.handle() || p.w != side || p.h != side) continue;
        if (p.shelfX + bw <= p.w && p.shelfY + bh <= p.h) {
            x = p.shelfX + kBorder;
            y = p.shelfY + kBorder;
            p.shelfX += bw;
            p.shelfH = std::max(p.shelfH, bh);
            page = int(i);
            return true;
        }
        if (p.shelfY + p.shelfH + bh <= p.h && bw <= p.w) {
            p.shelfY += p.shelfH;
            p.shelfX = bw;
            p.shelfH = bh;
            x = kBorder;
            y = p.shelfY + kBorder;
            page = int(i);
            return true;
        }
    }
    page = newPage(side, side);
    if (page < 0) return false;
    Page& p = pages_[page];
    p.shelfX = bw;
    p.shelfH = bh;
    x = y = kBorder;
    return true;
}

// Bilinear filtering reads two texels along each axis: a sample point at u reads the columns
// floor(u - 0.5) and the next. So a point more than half a texel beyond the last non-transparent
// texel reads only transparent ones and adds nothing: each strip keeps that half texel of margin
// around what it holds, and what it leaves out would have drawn nothing.
Coverage SdlCanvas::coverageOf(const SDL_Surface* surface) {
    const int w = surface->w, h = surface->h;
    Coverage c;
    c.known = true;
    c.w = w;
    c.h = h;
    c.opaqueFromRow = h;
    auto alphaAt = [&](int x, int y) {
        return static_cast<const uint8_t*>(surface->pixels)[y * surface->pitch + x * 4 + 3];  // ARGB8888's A
    };
    size_t clear = 0;
    bool opaqueBelow = true;  // every row below the one looked at is wholly opaque
    for (int y = h - 1; y >= 0; --y) {
        bool opaque = true;
        for (int x = 0; x < w; ++x) {
            const uint8_t a = alphaAt(x, y);
            clear += a == 0 ? 1 : 0;
            opaque &= a == 255;
        }
        opaqueBelow &= opaque;
        if (opaqueBelow) c.opaqueFromRow = y;
    }
    c.transparent = w > 0 && h > 0 ? float(double(clear) / (double(w) * double(h))) : 0;
    return c;
}

Coverage SdlCanvas::coverage(const SpriteAsset& sprite, float ppu) const {
    auto it = owned_.find(&sprite);
    if (it == owned_.end() || it->second.page < 0 || it->second.ppu != ppu) return {};
    return it->second.coverage;
}

std::vector<SdlCanvas::Band> SdlCanvas::visibleBands(const SDL_Surface* surface) {
    const int w = surface->w, h = surface->h;
    auto alphaAt = [&](int x, int y) {
        return static_cast<const uint8_t*>(surface->pixels)[y * surface->pitch + x * 4 + 3];  // ARGB8888's A
    };
    std::vector<int> first(size_t(h), w), last(size_t(h), -1);
    for (int y = 0; y < h; ++y) {
        int x = 0;
        while (x < w && alphaAt(x, y) == 0) ++x;
        if (x == w) continue;
        int e = w - 1;
        while (alphaAt(e, y) == 0) --e;
        first[size_t(y)] = x;
        last[size_t(y)] = e;
    }
    return visibleBands(first, last, w, h);
}

std::vector<SdlCanvas::Band> SdlCanvas::visibleBands(const std::vector<int>& first, const std::vector<int>& last, int w,
                                                     int h) {
    int top = h, bottom = -1;
    for (int y = 0; y < h; ++y) {
        if (first[size_t(y)] > last[size_t(y)]) continue;
        top = std::min(top, y);
        bottom = y;
    }
    if (bottom < 0) return {};  // nothing shows at all
    const float border = float(kBorder);
    const float y0 = std::max(-border, float(top) - 0.5f), y1 = std::min(float(h) + border, float(bottom) + 1.5f);
    auto split = [&](int count) {
        std::vector<Band> out;
        for (int b = 0; b < count; ++b) {
            // Inner edges on whole rows; the outer ones where the content ends.
            float from = b == 0 ? y0 : std::floor(y0 + (y1 - y0) * float(b) / float(count));
            float to = b + 1 == count ? y1 : std::floor(y0 + (y1 - y0) * float(b + 1) / float(count));
            int lo = w, hi = -1;
            // The rows a sample point in [from, to) may read.
            const int r0 = int(std::floor(from - 0.5f)), r1 = int(std::floor(to - 0.5f)) + 1;
            for (int y = std::max(0, r0); y <= std::min(h - 1, r1); ++y) {
                lo = std::min(lo, first[size_t(y)]);
                hi = std::max(hi, last[size_t(y)]);
            }
            if (hi < lo) continue;
            out.push_back({std::max(-border, float(lo) - 0.5f), from, std::min(float(w) + border, float(hi) + 1.5f), to});
        }
        return out;
    };
    // More strips leave out more, but every edge between two triangles costs the pixels shaded
    // twice along it (a renderer shades in small blocks): a strip is worth it only where it
    // leaves out more than its edges cost, reckoned as a few rows along its width.
    auto cost = [](const std::vector<Band>& bs) {
        double c = 0;
        for (const Band& b : bs) c += double(b.x1 - b.x0) * double(b.y1 - b.y0 + kEdgeRows);
        return c;
    };
    std::vector<Band> best = split(1);
    double bestCost = cost(best);
    for (int count = 2; count <= kMaxBands && (y1 - y0) / float(count) >= float(kBandRows); count *= 2) {
        std::vector<Band> tried = split(count);
        if (double c = cost(tried); c < bestCost) {
            bestCost = c;
            best = std::move(tried);
        }
    }
    return best;
}

const SdlCanvas::Owned* SdlCanvas::rasterFor(const SpriteAsset& sprite, float ppu) {
    int w = 0, h = 0;
    const bool stretched = sprite.pixelsW > 0 && sprite.pixelsH > 0;
    if (stretched)
        w = std::min(sprite.pixelsW, maxSide_ - 2 * kBorder), h = std::min(sprite.pixelsH, maxSide_ - 2 * kBorder);
    else
        textureSize(sprite.sizeUnits, ppu, maxSide_ - 2 * kBorder, w, h);
    auto it = owned_.find(&sprite);
    if (it != owned_.end()) {
        Owned& o = it->second;
        // A density so close that it gives the same pixels needs no new raster.
        if (o.askedW == w && o.askedH == h) {
            if (o.page < 0) return nullptr;  // failed at this size already: say it once
            if (sprite.texture == pages_[o.page].handle()) return &o;
        }
        release(sprite);
    }

    Owned made{-1, 0, 0, w, h, w, h, {}, false, {}};
    auto failed = [&](const std::string& line) -> const Owned* {
        lastError_ = line;
        SDL_LogWarn(SDL_LOG_CATEGORY_RENDER, "%s", lastError_.c_str());
        owned_[&sprite] = made;
        return nullptr;
    };
    const std::string name = sprite.file.empty() ? sprite.path : sprite.file;
    // SDL_image leaks the parsed picture of an SVG without a size, and draws nothing of it:
    // such a file is reported here instead.
    Vec2 units, pivot;
    std::string why;
    if (!parseSvgHeader(sprite.svg, units, pivot, why)) return failed("cannot rasterise " + name + ": " + why);
    // The raster is kept as it goes into its page: premultiplied, inside its transparent border.
    // A raster read back from the cache in that form goes straight in.
    const std::string cached = cacheFile(sprite.svg, w, h, stretched);
    SDL_Surface* surface = cached.empty() ? nullptr : readRaster(cached);
    if (surface) ++cacheHits_;
#ifdef __EMSCRIPTEN__
    // The browser paints with a transparent border, which a stretched picture does not have.
    if (!surface && !software_ && !stretched && rasterInBrowser(sprite, w, h, made))
        return keep(sprite, ppu, std::move(made));
#endif
    if (!surface) {
        surface = rasteriseSvg(sprite.svg, w, h);
        if (!surface) return failed("cannot rasterise " + name + ": " + SDL_GetError());
        if (surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
            SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(surface);
            surface = converted;
            if (!surface) return failed("cannot rasterise " + name + ": " + SDL_GetError());
        }
        SDL_Surface* framed = premultipliedInBorder(surface);
        SDL_FreeSurface(surface);
        surface = framed;
        if (!surface) return failed("cannot rasterise " + name + ": " + SDL_GetError());
        if (stretched) repeatEdgesInBorder(surface);
        if (!cached.empty()) writeRaster(cached, surface);
    }
    // The raster's own size, without its border.
    const int rw = surface->w - 2 * kBorder, rh = surface->h - 2 * kBorder;
    int page = -1, x = 0, y = 0;
    if (rw <= 0 || rh <= 0 || !place(rw, rh, page, x, y)) {
        SDL_FreeSurface(surface);
        return failed("cannot make a texture for " + sprite.path + ": " + SDL_GetError());
    }
    // In one piece, border and all.
    int rc = 0;
    SDL_Rect at{x - kBorder, y - kBorder, surface->w, surface->h};
    if (SDL_Surface* into = pages_[page].pixels) {
        for (int row = 0; row < surface->h; ++row)
            std::memcpy(static_cast<uint8_t*>(into->pixels) + (at.y + row) * into->pitch + at.x * 4,
                        static_cast<const uint8_t*>(surface->pixels) + row * surface->pitch, size_t(surface->w) * 4);
    } else {
        if (kPageFormat != SDL_PIXELFORMAT_ARGB8888) toPageOrder(surface);
        rc = SDL_UpdateTexture(pages_[page].texture, &at, surface->pixels, surface->pitch);
    }
    made = {page, x, y, rw, rh, w, h, {}, stretched, {}};
    // What shows is read off the raster inside its border (premultiplying keeps the alpha).
    if (SDL_Surface* inner = SDL_CreateRGBSurfaceWithFormatFrom(static_cast<uint8_t*>(surface->pixels) + kBorder * surface->pitch +
                                                                    kBorder * 4,
                                                                rw, rh, 32, surface->pitch, SDL_PIXELFORMAT_ARGB8888)) {
        made.coverage = coverageOf(inner);
        if (!software_) made.bands = visibleBands(inner);
        SDL_FreeSurface(inner);
    }
    // A stretched picture is drawn exactly over its quad: its strips stop at the raster's edges.
    if (stretched)
        for (Band& band : made.bands)
            band = {std::max(0.0f, band.x0), std::max(0.0f, band.y0), std::min(float(rw), band.x1), std::min(float(rh), band.y1)};
    SDL_FreeSurface(surface);
    if (rc != 0) {
        made.page = -1;
        return failed("cannot fill the texture for " + sprite.path + ": " + SDL_GetError());
    }
    return keep(sprite, ppu, std::move(made));
}

const SdlCanvas::Owned* SdlCanvas::keep(const SpriteAsset& sprite, float ppu, Owned made) {
    ++rasterised_;
    made.ppu = ppu;
    ++pages_[made.page].live;
    Owned& kept = owned_[&sprite] = std::move(made);
    sprite.texture = pages_[kept.page].handle();
    sprite.texturePpu = ppu;
    return &kept;
}

#ifdef __EMSCRIPTEN__
bool SdlCanvas::rasterInBrowser(const SpriteAsset& sprite, int w, int h, Owned& made) {
    int fitW = 0, fitH = 0;
    const int picture = browserPictureSize(sprite.svg, w, h, fitW, fitH);
    int page = -1, x = 0, y = 0;
    if (!picture || fitW <= 0 || fitH <= 0 || !place(fitW, fitH, page, x, y)) return false;
    std::vector<int> first(static_cast<size_t>(fitH)), last(static_cast<size_t>(fitH));
    if (SDL_GL_BindTexture(pages_[page].texture, nullptr, nullptr) != 0) return false;
    const bool painted = paintBrowserPicture(picture, fitW, fitH, w, h, x, y, kBorder, first.data(), last.data());
    SDL_GL_UnbindTexture(pages_[page].texture);
    // A place taken for a picture that was not painted stays empty: nothing samples it.
    if (!painted) return false;
    made = {page, x, y, fitW, fitH, w, h, visibleBands(first, last, fitW, fitH), false, {}};
    return true;
}
#endif

// An ARGB8888 surface's pixels in the page's byte order, in place.
void SdlCanvas::toPageOrder(SDL_Surface* surface) {
    for (int row = 0; row < surface->h; ++row) {
        auto* px = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + row * surface->pitch);
        for (int i = 0; i < surface->w; ++i) {
            const uint32_t v = px[i];
            px[i] = (v & 0xff00ff00u) | ((v & 0xffu) << 16) | ((v >> 16) & 0xffu);
        }
    }
}

void SdlCanvas::draw(const SpriteAsset& sprite, float ppu, const Quad& q, Color tint) {
    // An opacity that rounds to nothing adds nothing to any pixel: a faded particle costs no fill.
    if (q.size.x <= 0 || q.size.y <= 0 || to255(tint.a) == 0 || ppu <= 0) return;

    // The quad's corners about its pivot (y down, so this turns clockwise on screen).
    float c = 1, s = 0;
    if (q.angle != 0) {
        const float rad = q.angle * kDegToRad;
        c = std::cos(rad), s = std::sin(rad);
    }
    const float x0 = -q.pivotInQuad.x, x1 = q.size.x - q.pivotInQuad.x;
    const float y0 = -q.pivotInQuad.y, y1 = q.size.y - q.pivotInQuad.y;
    auto corner = [&](float x, float y) { return Vec2{q.pivot.x + x * c - y * s, q.pivot.y + x * s + y * c}; };
    Vec2 k[4] = {corner(x0, y0), corner(x1, y0), corner(x1, y1), corner(x0, y1)};
    float minX = k[0].x, maxX = k[0].x, minY = k[0].y, maxY = k[0].y;
    for (const Vec2& p : k) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (maxX <= 0 || maxY <= 0 || minX >= float(w) || minY >= float(h)) return;

    const Owned* r = rasterFor(sprite, ppu);
    if (!r) return;

    // An upright sprite within a pixel of its raster's size is drawn at that size, on whole
    // pixels: each pixel's centre then falls on a texel's centre, where linear filtering reads
    // that one texel alone, so the raster shows as it was made and sampling it unfiltered gives
    // the same pixels for less work. It covers at least what its snapped quad covered.
    if (q.angle == 0 && std::fabs(q.size.x - float(r->w)) <= 1 && std::fabs(q.size.y - float(r->h)) <= 1) {
        Quad t = q;
        t.size = {float(r->w), float(r->h)};
        t.pivotInQuad = {q.pivotInQuad.x * t.size.x / q.size.x, q.pivotInQuad.y * t.size.y / q.size.y};
        const Vec2 topLeft{std::round(q.pivot.x - q.pivotInQuad.x), std::round(q.pivot.y - q.pivotInQuad.y)};
        t.pivot = {topLeft.x + t.pivotInQuad.x, topLeft.y + t.pivotInQuad.y};
        batch(*r, t, 1, 0, tint, true);
    } else {
        batch(*r, q, c, s, tint, false);
    }
    ++drawn_;
}

void SdlCanvas::batch(const Owned& raster, const Quad& q, float c, float s, Color tint, bool texelForPixel) {
    const Owned* r = &raster;
    const Page& page = pages_[r->page];
    if (software_) {
        if (!frame_ || !page.pixels) return;
        if (texelForPixel) ++unfiltered_;
        soft::Pixels into{static_cast<uint32_t*>(frame_->pixels), frame_->w, frame_->h, frame_->pitch / 4};
        soft::Box box = clipped_ ? soft::Box{clipX0_, clipY0_, clipX1_, clipY1_} : soft::Box{0, 0, frame_->w, frame_->h};
        soft::Raster from{static_cast<const uint32_t*>(page.pixels->pixels), page.pixels->pitch / 4, r->x, r->y, r->w, r->h, kBorder,
                          r->stretched ? 0.0f : 0.5f};
        soft::drawQuad(into, box, from, q, soft::premultiplied(tint), texelForPixel);
        covered_ += double(q.size.x) * double(q.size.y);
        return;
    }
    if (batchPage_ != r->page || batchNearest_ != texelForPixel) {
        flush();
        batchPage_ = r->page;
        batchNearest_ = texelForPixel;
    }
    if (texelForPixel) ++unfiltered_;
    const float x0 = -q.pivotInQuad.x, x1 = q.size.x - q.pivotInQuad.x;
    const float y0 = -q.pivotInQuad.y, y1 = q.size.y - q.pivotInQuad.y;
    auto corner = [&](float x, float y) { return Vec2{q.pivot.x + x * c - y * s, q.pivot.y + x * s + y * c}; };
    Vec2 k[4];
    // Each strip is a quad of its own. The whole raster's quad would grow by the border on every
    // side, so that its outer edge is the raster's own edge fading into transparent pixels: smooth
    // at any angle with linear filtering; a strip reaches into that border where its content does.
    const float sx = q.size.x / float(r->w), sy = q.size.y / float(r->h);
    // Premultiplied: the opacity scales the colour too.
    const float ta = clamp01(tint.a);
    const Uint8 cr = to255(tint.r * ta), cg = to255(tint.g * ta), cb = to255(tint.b * ta), ca = to255(ta);
    // Texel columns and rows to the quad's own place, mirrored inside it by a flip.
    auto along = [&](float t) { return q.flipX ? x1 - t * sx : x0 + t * sx; };
    auto down = [&](float t) { return q.flipY ? y1 - t * sy : y0 + t * sy; };
    const auto& bands = r->bands;
    for (size_t i = 0; i < bands.size(); ++i) {
        const Band& band = bands[i];
        // Touching strips meet along one edge with the same two ends (the wider of the two
        // spans), so no pixel on a turned sprite falls between them or is drawn twice: each strip
        // is a trapezoid that holds its own span on every row.
        float topX0 = band.x0, topX1 = band.x1, bottomX0 = band.x0, bottomX1 = band.x1;
        if (i > 0 && bands[i - 1].y1 == band.y0) {
            topX0 = std::min(topX0, bands[i - 1].x0);
            topX1 = std::max(topX1, bands[i - 1].x1);
        }
        if (i + 1 < bands.size() && bands[i + 1].y0 == band.y1) {
            bottomX0 = std::min(bottomX0, bands[i + 1].x0);
            bottomX1 = std::max(bottomX1, bands[i + 1].x1);
        }
        const float ly0 = down(band.y0), ly1 = down(band.y1);
        k[0] = corner(along(topX0), ly0);
        k[1] = corner(along(topX1), ly0);
        k[2] = corner(along(bottomX1), ly1);
        k[3] = corner(along(bottomX0), ly1);
        auto u = [&](float t) { return (float(r->x) + t) / float(page.w); };
        const float v0 = (float(r->y) + band.y0) / float(page.h), v1 = (float(r->y) + band.y1) / float(page.h);
        const int base = int(vertices_.size());
        vertices_.push_back({k[0].x, k[0].y, cr, cg, cb, ca, u(topX0), v0});
        vertices_.push_back({k[1].x, k[1].y, cr, cg, cb, ca, u(topX1), v0});
        vertices_.push_back({k[2].x, k[2].y, cr, cg, cb, ca, u(bottomX1), v1});
        vertices_.push_back({k[3].x, k[3].y, cr, cg, cb, ca, u(bottomX0), v1});
        for (int c : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + c);
        covered_ += double(topX1 - topX0 + bottomX1 - bottomX0) * 0.5 * sx * double(band.y1 - band.y0) * sy;
    }
}

SDL_Surface* SdlCanvas::premultipliedInBorder(const SDL_Surface* surface) {
    SDL_Surface* framed = SDL_CreateRGBSurfaceWithFormat(0, surface->w + 2 * kBorder, surface->h + 2 * kBorder, 32,
                                                         SDL_PIXELFORMAT_ARGB8888);
    if (!framed) return nullptr;
    std::memset(framed->pixels, 0, size_t(framed->pitch) * size_t(framed->h));
    for (int row = 0; row < surface->h; ++row) {
        auto* px = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + row * surface->pitch);
        auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(framed->pixels) + (row + kBorder) * framed->pitch) + kBorder;
        for (int i = 0; i < surface->w; ++i) {
            uint32_t v = px[i], a = v >> 24;
            if (a != 255) {
                uint32_t r = ((v >> 16) & 255) * a / 255, g = ((v >> 8) & 255) * a / 255, b = (v & 255) * a / 255;
                v = (a << 24) | (r << 16) | (g << 8) | b;
            }
            out[i] = v;
        }
    }
    return framed;
}

void SdlCanvas::repeatEdgesInBorder(SDL_Surface* framed) {
    const int w = framed->w - 2 * kBorder, h = framed->h - 2 * kBorder;
    if (w <= 0 || h <= 0) return;
    auto row = [&](int y) { return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(framed->pixels) + y * framed->pitch); };
    for (int y = kBorder; y < kBorder + h; ++y) {
        uint32_t* px = row(y);
        for (int i = 0; i < kBorder; ++i) px[i] = px[kBorder], px[kBorder + w + i] = px[kBorder + w - 1];
    }
    for (int i = 0; i < kBorder; ++i) {
        std::memcpy(row(i), row(kBorder), size_t(framed->w) * 4);
        std::memcpy(row(kBorder + h + i), row(kBorder + h - 1), size_t(framed->w) * 4);
    }
}

void SdlCanvas::drawPoints(const Vec2* pixels, int count, Color color) {
    const Uint8 a = to255(color.a);
    if (count <= 0 || a == 0) return;
    if (software_) {
        if (!frame_) return;
        soft::Pixels into{static_cast<uint32_t*>(frame_->pixels), frame_->w, frame_->h, frame_->pitch / 4};
        soft::Box box = clipped_ ? soft::Box{clipX0_, clipY0_, clipX1_, clipY1_} : soft::Box{0, 0, frame_->w, frame_->h};
        for (int i = 0; i < count; ++i) soft::drawDot(into, box, pixels[i], color);
        drawn_ += count;
        covered_ += count;
        return;
    }
    flush();  // what was gathered lies under the dots
    points_.clear();
    for (int i = 0; i < count; ++i) {
        // A renderer's point covers the pixel whose corner it is given.
        points_.push_back(std::floor(pixels[i].x));
        points_.push_back(std::floor(pixels[i].y));
    }
    static_assert(sizeof(SDL_FPoint) == 2 * sizeof(float), "points go to the renderer as float pairs");
    SDL_SetRenderDrawBlendMode(renderer_, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, to255(color.r), to255(color.g), to255(color.b), a);
    if (SDL_RenderDrawPointsF(renderer_, reinterpret_cast<const SDL_FPoint*>(points_.data()), count) != 0)
        lastError_ = std::string("cannot draw points: ") + SDL_GetError();
    ++batches_;
    drawn_ += count;
    covered_ += count;
}

void SdlCanvas::prepare(const SpriteAsset& sprite, float ppu) {
    if (ppu > 0) rasterFor(sprite, ppu);
}

void SdlCanvas::flush() {
    if (indices_.empty() || batchPage_ < 0) {
        vertices_.clear();
        indices_.clear();
        return;
    }
    static_assert(sizeof(SdlCanvas::Vertex) == sizeof(SDL_Vertex) && offsetof(SdlCanvas::Vertex, r) == offsetof(SDL_Vertex, color) &&
                      offsetof(SdlCanvas::Vertex, u) == offsetof(SDL_Vertex, tex_coord),
                  "the canvas's vertex must be SDL's");
    Page& page = pages_[batchPage_];
    SDL_Texture* t = page.texture;
    if (page.nearest != batchNearest_) {
        // SDL reads a texture's filtering when it carries out the draws it has queued, so those
        // still waiting are carried out first, with the filtering they were gathered for.
        SDL_RenderFlush(renderer_);
        SDL_SetTextureScaleMode(t, batchNearest_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        page.nearest = batchNearest_;
    }
    if (SDL_RenderGeometry(renderer_, t, reinterpret_cast<const SDL_Vertex*>(vertices_.data()), int(vertices_.size()),
                           indices_.data(), int(indices_.size())) != 0)
        lastError_ = std::string("cannot draw: ") + SDL_GetError();
    ++batches_;
    vertices_.clear();
    indices_.clear();
}

void SdlCanvas::setClip(const Rect* pixels) {
    // What is batched so far was meant for the old clip.
    flush();
    if (!pixels) {
        clipped_ = false;
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    // Whole pixels that cover the rectangle; an empty one still clips everything away.
    int x0 = int(std::floor(pixels->x)), y0 = int(std::floor(pixels->y));
    int x1 = int(std::ceil(pixels->x + pixels->width)), y1 = int(std::ceil(pixels->y + pixels->height));
    SDL_Rect r{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    if (software_) {
        clipped_ = true;
        clipX0_ = x0, clipY0_ = y0, clipX1_ = std::max(x0, x1), clipY1_ = std::max(y0, y1);
        return;
    }
    SDL_RenderSetClipRect(renderer_, &r);
}

void SdlCanvas::end() {
    flush();
    batchPage_ = -1;
    if (software_ && presents_ && frame_ && frameTexture_) {
        SDL_UpdateTexture(frameTexture_, nullptr, frame_->pixels, frame_->pitch);
        SDL_RenderCopy(renderer_, frameTexture_, nullptr, nullptr);
    }
    if (presents_) SDL_RenderPresent(renderer_);
}

bool SdlCanvas::readPixels(std::vector<uint8_t>& rgba, int& w, int& h, std::string& why) const {
    w = h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) {
        why = std::string("the renderer has no size: ") + SDL_GetError();
        return false;
    }
    // Reading is not drawing: what is gathered goes out first, as it would at end().
    const_cast<SdlCanvas*>(this)->flush();
    rgba.assign(size_t(w) * size_t(h) * 4, 0);
    if (software_) {
        if (!frame_ || frame_->w != w || frame_->h != h) {
            why = "nothing has been drawn at this size";
            return false;
        }
        if (SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, frame_->pixels, frame_->pitch, SDL_PIXELFORMAT_RGBA32,
                              rgba.data(), w * 4) != 0) {
            why = std::string("cannot read the pixels back: ") + SDL_GetError();
            return false;
        }
        return true;
    }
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
    int rc = savePng(surface, pngFile.c_str());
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
    const int pageIndex = it->second.page;
    owned_.erase(it);
    if (pageIndex < 0) return;
    Page& page = pages_[pageIndex];
    // Another canvas may have put its own texture in the slot since: leave that one be.
    if (sprite.texture == page.handle()) {
        sprite.texture = nullptr;
        sprite.texturePpu = 0;
    }
    // A page goes with its last raster; until then the freed place is simply not reused.
    if (--page.live <= 0) {
        if (batchPage_ == pageIndex) flush();
        if (batchPage_ == pageIndex) batchPage_ = -1;
        if (page.texture) SDL_DestroyTexture(page.texture);
        SDL_FreeSurface(page.pixels);
        page = Page{};
    }
}

void SdlCanvas::releaseTextures(const Resources& resources) {
    resources.forEachSprite([this](const SpriteAsset& s) { release(s); });
}

void SdlCanvas::releaseTextures() {
    while (!owned_.empty()) release(*owned_.begin()->first);
    // A device reset takes every texture with it; the far part is drawn afresh.
    if (kept_) SDL_DestroyTexture(kept_);
    kept_ = nullptr;
    keptValid_ = false;
}


// ---------------------------------------------------------------- rasters kept across runs

namespace {

// Bumped when what is kept changes: now the raster premultiplied, inside its transparent border.
constexpr uint32_t kRasterMagic = 0x57524132;
constexpr uintmax_t kCacheBudget = 48u << 20;  // bytes the cache may hold before the oldest go

uint64_t fnv1a(const std::string& text, uint64_t h = 1469598103934665603ull) {
    for (unsigned char ch : text) h = (h ^ ch) * 1099511628211ull;
    return h;
}

}  // namespace

void SdlCanvas::setRasterCache(const std::string& dir) {
    cacheDir_.clear();
    if (dir.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec) cacheDir_ = dir;
}

std::string SdlCanvas::cacheFile(const std::string& svg, int w, int h, bool stretched) const {
    if (cacheDir_.empty()) return {};
    char name[64];
    std::snprintf(name, sizeof name, "%016llx-%dx%d%s.raster",
                  static_cast<unsigned long long>(fnv1a(svg, kRasterMagic)), w, h, stretched ? "-edges" : "");
    return (std::filesystem::path(cacheDir_) / name).string();
}

// A raster as it was written: the magic, width, height, then the ARGB pixels row by row.
SDL_Surface* SdlCanvas::readRaster(const std::string& file) const {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return nullptr;
    uint32_t head[3] = {};
    SDL_Surface* surface = nullptr;
    if (std::fread(head, sizeof head, 1, f) == 1 && head[0] == kRasterMagic && head[1] > 0 && head[2] > 0 &&
        head[1] <= uint32_t(maxSide_) && head[2] <= uint32_t(maxSide_)) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, int(head[1]), int(head[2]), 32, SDL_PIXELFORMAT_ARGB8888);
        // Rows without padding are read in one go.
        const bool packed = surface && surface->pitch == surface->w * 4;
        for (int row = 0; surface && row < (packed ? 1 : surface->h); ++row) {
            const size_t n = size_t(surface->w) * (packed ? size_t(surface->h) : 1);
            if (std::fread(static_cast<uint8_t*>(surface->pixels) + row * surface->pitch, 4, n, f) != n) {
                SDL_FreeSurface(surface);  // cut short: rasterise afresh
                surface = nullptr;
            }
        }
    }
    std::fclose(f);
    return surface;
}

void SdlCanvas::writeRaster(const std::string& file, SDL_Surface* surface) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Every new screen size adds a set: past the budget the least recently written go first.
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    uintmax_t total = 0;
    for (const auto& e : fs::directory_iterator(cacheDir_, ec)) {
        if (e.path().extension() != ".raster") continue;
        total += e.file_size(ec);
        files.push_back({e.last_write_time(ec), e.path()});
    }
    if (total > kCacheBudget) {
        std::sort(files.begin(), files.end());
        for (const auto& [when, path] : files) {
            if (total <= kCacheBudget / 2) break;
            uintmax_t size = fs::file_size(path, ec);
            if (fs::remove(path, ec)) total -= size;
        }
    }
    // Written aside and renamed, so that a run stopped mid-write never leaves half a raster.
    const std::string part = file + ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) return;
    uint32_t head[3] = {kRasterMagic, uint32_t(surface->w), uint32_t(surface->h)};
    bool ok = std::fwrite(head, sizeof head, 1, f) == 1;
    for (int row = 0; ok && row < surface->h; ++row)
        ok = std::fwrite(static_cast<const uint8_t*>(surface->pixels) + row * surface->pitch, 4, size_t(surface->w), f) ==
             size_t(surface->w);
    ok = std::fclose(f) == 0 && ok;
    if (ok) fs::rename(part, file, ec);
    if (!ok || ec) fs::remove(part, ec);
}

}  // namespace wl::sdl
