#pragma once
// The canvas on an SDL renderer: each sprite's SVG is rasterised once at the screen's density
// into a texture kept in the sprite asset, then drawn as a rotated, tinted quad.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render.h"

struct SDL_Renderer;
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
    void begin(Color background) override;
    // The quad is drawn unflipped at its place; a flip mirrors the picture inside it, and the
    // rotation turns it about pivotInQuad. Quads wholly off screen are skipped.
    void draw(const SpriteAsset& sprite, float ppu, const Quad& q, Color tint) override;
    void setClip(const Rect* pixels) override;
    void end() override;
    // What is drawn so far (in a window: before end()), as a PNG of the drawable size.
    bool screenshot(const std::string& pngFile, std::string& why) override;

    // The drawn pixels, RGBA, rows from the top.
    bool readPixels(std::vector<uint8_t>& rgba, int& w, int& h, std::string& why) const;

    // Frees the textures of these sprites (when the screen size changed, or before the
    // resources go); they are rasterised again when next drawn.
    void releaseTextures(const Resources& resources);
    // Frees every texture this canvas made (e.g. after the render device was reset).
    void releaseTextures();

    // The pixel size a sprite is rasterised at for this density.
    static void textureSize(Vec2 sizeUnits, float ppu, int maxSide, int& w, int& h);

    int rasterised() const { return rasterised_; }  // SVG rasterisations so far
    int drawn() const { return drawn_; }            // quads drawn since begin()
    const std::string& lastError() const { return lastError_; }

private:
    SDL_Texture* textureFor(const SpriteAsset& sprite, float ppu);
    void release(const SpriteAsset& sprite);

    SDL_Renderer* renderer_;
    bool presents_;
    int maxSide_ = kMaxTextureSide;
    struct Owned {
        SDL_Texture* texture = nullptr;  // null when the SVG could not be rasterised
        int w = 0, h = 0;
    };
    // The textures this canvas made, by sprite: only these are freed and cleared here.
    std::unordered_map<const SpriteAsset*, Owned> owned_;
    int rasterised_ = 0;
    int drawn_ = 0;
    std::string lastError_;
};

}  // namespace wl::sdl
