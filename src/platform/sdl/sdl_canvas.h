#pragma once
// The canvas on an SDL renderer: each sprite's SVG is rasterised once at the screen's density
// into a shared atlas page, and runs of quads from one page go to the renderer as one batch of
// triangles (tint and opacity in the vertex colours, rotation and scale in the corners). On SDL's
// software renderer (headless pictures, a window without GL) the pages are kept in memory and
// the canvas draws the frame itself, the same way (soft_raster.h), and hands the renderer the
// finished picture.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace wl {
class Resources;
}

namespace wl::sdl {

class SdlCanvas : public Canvas {
public:
    // The largest side a sprite is rasterised at; bigger sprites keep their shape, scaled down.
    static constexpr int kMaxTextureSide = 4096;

    // presents: end() shows the frame (a window); an off-screen picture needs nothing.
    SdlCanvas(SDL_Renderer* renderer, bool presents);
    // Frees every texture it made and clears those sprites' texture slots, so the sprite
    // assets must still be alive (or released first with releaseTextures(resources)).
    ~SdlCanvas() override;
    SdlCanvas(const SdlCanvas&) = delete;
    SdlCanvas& operator=(const SdlCanvas&) = delete;

    int width() const override;
    int height() const override;
    using Canvas::begin;
    void begin(Color background, const Rect& picture) override;
    // The quad is drawn unflipped at its place; a flip mirrors the picture inside it, and the
    // rotation turns it about pivotInQuad. Quads wholly off screen are skipped.
    void draw(const SpriteAsset& sprite, float ppu, const Quad& q, Color tint) override;
    // As points of the renderer: one vertex each, no texture.
    void drawPoints(const Vec2* pixels, int count, Color color) override;
    void setClip(const Rect* pixels) override;
    void end() override;
    // Rasterises the sprite into its page now, before any draw of the frame reads the page.
    void prepare(const SpriteAsset& sprite, float ppu) override;
    // Known once the sprite is rasterised at this density.
    Coverage coverage(const SpriteAsset& sprite, float ppu) const override;
    // Through a renderer that draws into textures (GL): the far part is drawn into a texture of
    // the screen's size and copied texel for pixel, with no blending.
    bool canKeep() const override;
    void startKeeping() override;
    void stopKeeping() override;
    bool layKept() override;
    // What shows of an ARGB8888 raster: its transparent share and its wholly opaque bottom rows.
    static Coverage coverageOf(const SDL_Surface* surface);
    // What is drawn so far (in a window: before end()), as a PNG of the drawable size.
    bool screenshot(const std::string& pngFile, std::string& why) override;

    // The drawn pixels, RGBA, rows from the top (what is gathered is drawn first).
    bool readPixels(std::vector<uint8_t>& rgba, int& w, int& h, std::string& why) const;

    // Frees the textures of these sprites (when the screen size changed, or before the
    // resources go); they are rasterised again when next drawn.
    void releaseTextures(const Resources& resources);
    // Frees every texture this canvas made (e.g. after the render device was reset).
    void releaseTextures();

    // The pixel size a sprite is rasterised at for this density.
    static void textureSize(Vec2 sizeUnits, float ppu, int maxSide, int& w, int& h);
    // The size of the sprite's raster in its atlas page; false if it has none here.
    bool rasterSize(const SpriteAsset& sprite, int& w, int& h) const;

    // A strip of a raster's rows and the columns in it that can show anything, in texels from
    // the raster's top left (the border included: -kBorder to w + kBorder).
    struct Band {
        float x0, y0, x1, y1;
    };
    // The strips of an ARGB8888 raster that can show anything under linear filtering, top to
    // bottom; what lies outside them samples transparent texels only. None for a blank raster.
    static std::vector<Band> visibleBands(const SDL_Surface* surface);
    // The same from each row's first and last non-transparent column (first > last: the row is
    // empty), for a raster w x h whose pixels are not at hand.
    static std::vector<Band> visibleBands(const std::vector<int>& first, const std::vector<int>& last, int w, int h);

    // Rasters may be drawn as horizontal strips, each only as wide as what shows in it: at most
    // this many, none shorter than kBandRows; each strip's edges are reckoned to cost kEdgeRows
    // rows of its width.
    static constexpr int kBandRows = 32;
    static constexpr int kMaxBands = 8;
    static constexpr int kEdgeRows = 8;
    // Transparent pixels kept around every raster in a page: neighbours never bleed in, and a
    // turned sprite's outer edge is filtered softly rather than cut along the pixel grid.
    static constexpr int kBorder = 2;
    // A shared page's side. A page's memory is taken whole, however little of it is used, so
    // pages are small; a raster too big for one gets a page of its own size.
    static constexpr int kPageSide = 512;

    // Keeps rasters in this folder across runs, by content and pixel size, so a later start at
    // the same density reads them back instead of rasterising; empty: no cache.
    void setRasterCache(const std::string& dir);

    int rasterised() const { return rasterised_; }  // rasters made so far (read back or not)
    int readFromCache() const { return cacheHits_; }  // of those, how many were read back
    int drawn() const { return drawn_; }            // quads drawn since begin()
    // Screen pixels covered by what was drawn since begin() (before clipping to the screen).
    double covered() const { return covered_; }
    int batches() const { return batches_; }        // renderer calls since begin()
    int unfiltered() const { return unfiltered_; }  // of the quads drawn, those sampled texel for pixel
    int pages() const { return int(pages_.size()); }
    const std::string& lastError() const { return lastError_; }

private:
    struct Page {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        int shelfX = 0, shelfY = 0, shelfH = 0;  // the free place on the current shelf
        int live = 0;                            // rasters in it still in use
        bool nearest = false;                    // its filtering as last set
        SDL_Surface* pixels = nullptr;           // instead of a texture, drawn by the canvas itself
        void* handle() const { return texture ? static_cast<void*>(texture) : static_cast<void*>(pixels); }
    };
    struct Owned {
        int page = -1;  // -1 when the SVG could not be rasterised
        int x = 0, y = 0, w = 0, h = 0;  // the raster in its page, without the border
        int askedW = 0, askedH = 0;      // the size asked of the rasteriser (it may round otherwise)
        // What is drawn of it: transparent margins and gaps cost fill but show nothing.
        std::vector<Band> bands;
        // A picture of its own pixel size, stretched as a texture is: its border repeats its edge
        // texels and it is drawn exactly over its quad, with no soft edge reaching beyond.
        bool stretched = false;
        Coverage coverage;
        float ppu = 0;  // the density it was made for
    };

    const Owned* rasterFor(const SpriteAsset& sprite, float ppu);
#ifdef __EMSCRIPTEN__
    // The browser's picture of the sprite drawn straight into a page; false if it has none.
    bool rasterInBrowser(const SpriteAsset& sprite, int w, int h, Owned& made);
#endif
    // Keeps a raster made for the sprite, now in its page.
    const Owned* keep(const SpriteAsset& sprite, float ppu, Owned made);
    // Adds the quad's strips to the batch of its page, sampled unfiltered or filtered; c and s
    // are the cosine and sine of its turn.
    void batch(const Owned& raster, const Quad& q, float c, float s, Color tint, bool texelForPixel);
    bool place(int w, int h, int& page, int& x, int& y);
    std::string cacheFile(const std::string& svg, int w, int h, bool stretched) const;
    SDL_Surface* readRaster(const std::string& file) const;
    // A copy of an ARGB raster with premultiplied colour, inside a transparent border of kBorder.
    static SDL_Surface* premultipliedInBorder(const SDL_Surface* surface);
    // Fills a framed raster's border with copies of its edge texels.
    static void repeatEdgesInBorder(SDL_Surface* framed);
    static void toPageOrder(SDL_Surface* surface);
    void writeRaster(const std::string& file, SDL_Surface* surface);
    void release(const SpriteAsset& sprite);
    void flush();
    // The software renderer's frame, drawn here: made or remade at the output's size.
    bool frameReady();

    // Drawing for the software renderer: the frame, and the clip as a box of whole pixels.
    SDL_Surface* frame_ = nullptr;
    SDL_Texture* frameTexture_ = nullptr;  // the frame as shown in a window
    bool clipped_ = false;
    int clipX0_ = 0, clipY0_ = 0, clipX1_ = 0, clipY1_ = 0;

    // The frame's far part as last kept, while keptValid_; keeping_ while draws go into it.
    SDL_Texture* kept_ = nullptr;
    int keptW_ = 0, keptH_ = 0;
    bool keeping_ = false, keptValid_ = false;
    Color background_;  // as begin() cleared the picture to
    int pictureX_ = 0, pictureY_ = 0, pictureW_ = 0, pictureH_ = 0;  // where the scene shows, as begin() was given it
    // Clears the renderer's target (the window, or the kept far part): the picture to the
    // background, the rest to black.
    void clearToPicture();

    SDL_Renderer* renderer_;
    bool presents_;
    bool software_ = false;
    int maxSide_ = kMaxTextureSide;
    std::vector<Page> pages_;  // a freed page leaves a hole (texture null) so indices hold
    // The rasters this canvas made, by sprite: only these slots are cleared here.
    std::unordered_map<const SpriteAsset*, Owned> owned_;
    // The batch being gathered: quads that share one page, drawn together at the next change of
    // page, at end() or before the pixels are read. Kept between frames so they stop allocating.
    int batchPage_ = -1;
    // Whether the batch samples its page without filtering: quads drawn texel for pixel, where
    // the nearest texel is exactly what filtering gives, and a software renderer does far less.
    bool batchNearest_ = false;
    struct Vertex {  // laid out as SDL_Vertex (checked where it is handed over)
        float x, y;
        uint8_t r, g, b, a;
        float u, v;
    };
    std::vector<Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<float> points_;  // x, y pairs handed to the renderer, kept between frames
    int rasterised_ = 0;
    int cacheHits_ = 0;
    int drawn_ = 0;
    int unfiltered_ = 0;
    int batches_ = 0;
    double covered_ = 0;
    std::string lastError_;
    std::string cacheDir_;
};

}  // namespace wl::sdl
