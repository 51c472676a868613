#pragma once
// Content by resource path: sprites ("sprite/leaf"), clips ("audio/treenew") and templates ("nut").
// Everything is loaded once and cached; a missing resource is reported by the loader at start.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "math.h"

namespace wl {

struct Template;

struct SpriteAsset {
    std::string path;       // "sprite/leaf"
    std::string file;       // the SVG on disk
    std::string svg;        // its text
    Vec2 sizeUnits{1, 1};   // world size at scale 1 (100 SVG units to a world unit)
    Vec2 pivot{0.5f, 0.5f}; // 0..1 from the picture's left and bottom
    // A picture made at a pixel size of its own (a pattern made in code) is rasterised at that
    // size and stretched over its quad with filtering; 0 x 0: at the screen's density.
    int pixelsW = 0, pixelsH = 0;
    mutable void* texture = nullptr;   // the renderer's rasterised copy
    mutable float texturePpu = 0;      // the pixels per unit it was rasterised at
};

struct AudioClip {
    std::string path;   // "audio/treenew"
    std::string name;   // "treenew"
    std::string file;
    float seconds = 0;
    mutable void* data = nullptr;  // the audio backend's decoded copy
};

class Resources {
public:
    explicit Resources(std::string assetsDir);
    ~Resources();
    const std::string& dir() const { return dir_; }

    // Null when the file does not exist or cannot be read; error() then says why.
    const SpriteAsset* sprite(const std::string& path);
    const AudioClip* clip(const std::string& path);
    const Template* findTemplate(const std::string& name) const;
    void addTemplate(std::string name, std::unique_ptr<Template> t);
    const std::string& error() const { return error_; }

    template <class F> void forEachSprite(F&& f) const { for (auto& [k, v] : sprites_) f(*v); }
    template <class F> void forEachClip(F&& f) const { for (auto& [k, v] : clips_) f(*v); }

private:
    std::string dir_;
    std::string error_;
    std::map<std::string, std::unique_ptr<SpriteAsset>> sprites_;
    std::map<std::string, std::unique_ptr<AudioClip>> clips_;
    std::map<std::string, std::unique_ptr<Template>> templates_;
};

// Reads a whole file in one read of the size the file system gives. A file larger than maxBytes is
// not read (its size is given through `size` when asked); NotAFile is a folder or a device.
enum class FileRead { Read, Unreadable, NotAFile, TooLarge };
FileRead readWholeFile(const std::string& file, std::string& out, uint64_t maxBytes = UINT64_MAX, uint64_t* size = nullptr);

// Reads the size and pivot an SVG declares on its root element; false with a reason if it has none.
bool parseSvgHeader(const std::string& svg, Vec2& sizeUnits, Vec2& pivot, std::string& why);
// Reads the pixel size of its own (data-pixels="W H") that a picture stretched over its quad may
// declare: a plain fill (the black of a season change) then reaches its quad's edges at full
// opacity, however far it is stretched. Leaves w and h as they are when it declares none.
bool parsePixelSize(const std::string& svg, int& w, int& h, std::string& why);

}  // namespace wl
