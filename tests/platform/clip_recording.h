#pragma once
// A canvas for draw tests: 800 x 400 pixels, remembering each sprite drawn with the clip in force,
// and knowing of the sprites' pictures only what a test tells it.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/render.h"
#include "platform/resources.h"

namespace wl::test {

struct ClipRecording : Canvas {
    struct Draw {
        std::string sprite;
        std::optional<Rect> clip;
    };
    std::vector<Draw> draws;
    std::optional<Rect> clip;
    std::map<std::string, Coverage> known;  // by sprite path
    int width() const override { return 800; }
    int height() const override { return 400; }
    void begin(Color, const Rect&) override { draws.clear(); }
    void draw(const SpriteAsset& s, float, const Quad&, Color) override { draws.push_back({s.path, clip}); }
    void drawPoints(const Vec2*, int, Color) override {}
    void setClip(const Rect* r) override { clip = r ? std::optional<Rect>(*r) : std::nullopt; }
    void end() override {}
    bool screenshot(const std::string&, std::string&) override { return false; }
    Coverage coverage(const SpriteAsset& s, float) const override {
        auto it = known.find(s.path);
        return it == known.end() ? Coverage{} : it->second;
    }
    const Draw* drawOf(const std::string& sprite) const {
        for (const Draw& d : draws)
            if (d.sprite == sprite) return &d;
        return nullptr;
    }
};

}  // namespace wl::test
