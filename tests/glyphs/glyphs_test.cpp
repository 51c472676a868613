// The word sprites' maker: its paths draw each glyph as the font itself draws it, the sprites of
// a set line up as one line of type, and a fault in the words file is named.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <nlohmann/json.hpp>

#include "glyph_lib.h"

namespace {

using nlohmann::json;

const json& shippedWords() {
    static const json words = json::parse(std::ifstream(GLYPH_WORDS));
    return words;
}

// A words file with one set in a shipped font.
json oneSet(const std::string& font, double size, const json& texts) {
    return {{"fonts", shippedWords()["fonts"]}, {"sets", {{{"font", font}, {"size", size}, {"color", "#6E4A33"}, {"texts", texts}}}}};
}

const glyphs::Sprite& named(const std::vector<glyphs::Sprite>& sprites, const std::string& name) {
    for (const auto& s : sprites)
        if (s.name == name) return s;
    throw std::runtime_error("no sprite " + name);
}

// Where a picture is inked (alpha at least half), one byte a pixel.
struct Ink {
    int width = 0, height = 0;
    std::vector<uint8_t> on;
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && on[size_t(y * width + x)]; }
    struct Box {
        int left, top, right, bottom;  // inclusive
    };
    Box box() const {
        Box b{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y)) b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
        return b;
    }
};

// The sprite as the toy's rasteriser draws it, one pixel to an SVG unit.
Ink rasterise(const glyphs::Sprite& s) {
    SDL_RWops* rw = SDL_RWFromConstMem(s.svg.data(), int(s.svg.size()));
    SDL_Surface* raw = IMG_LoadSizedSVG_RW(rw, int(std::ceil(s.width)), int(std::ceil(s.height)));
    SDL_RWclose(rw);
    if (!raw) throw std::runtime_error(std::string("cannot rasterise: ") + IMG_GetError());
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    Ink ink;
    ink.width = rgba->w, ink.height = rgba->h;
    ink.on.resize(size_t(ink.width * ink.height));
    for (int y = 0; y < rgba->h; ++y)
        for (int x = 0; x < rgba->w; ++x)
            ink.on[size_t(y * ink.width + x)] = static_cast<const uint8_t*>(rgba->pixels)[y * rgba->pitch + x * 4 + 3] >= 128;
    SDL_FreeSurface(rgba);
    return ink;
}

// One glyph as FreeType itself renders it, unhinted, at an em of emPixels.
Ink freetypeGlyph(const std::string& fontFile, char32_t cp, double emPixels) {
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, fontFile.c_str(), 0, &face)) throw std::runtime_error("no font " + fontFile);
    FT_Set_Char_Size(face, 0, FT_F26Dot6(emPixels * 64), 72, 72);
    FT_Load_Char(face, FT_ULong(cp), FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
    const FT_Bitmap& bm = face->glyph->bitmap;
    Ink ink;
    ink.width = int(bm.width), ink.height = int(bm.rows);
    ink.on.resize(size_t(ink.width * ink.height));
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x) ink.on[size_t(y * ink.width + x)] = bm.buffer[y * bm.pitch + x] >= 128;
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ink;
}

// How much of the two inked areas is shared, with their inked boxes' corners laid on each other.
double overlap(const Ink& a, const Ink& b) {
    Ink::Box ba = a.box(), bb = b.box();
    int w = std::max(ba.right - ba.left, bb.right - bb.left) + 1;
    int h = std::max(ba.bottom - ba.top, bb.bottom - bb.top) + 1;
    int both = 0, either = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool ia = a.at(ba.left + x, ba.top + y), ib = b.at(bb.left + x, bb.top + y);
            both += ia && ib;
            either += ia || ib;
        }
    return either ? double(both) / either : 0;
}

TEST(Glyphs, EachGlyphDrawsAsTheFontDrawsIt) {
    struct Case {
        const char* font;
        const char* text;
        char32_t cp;
    };
    // Curves and a descender, nested contours (holes), a glyph of many small strokes, a comma.
    for (Case c : {Case{"rounded", "g", U'g'}, Case{"rounded", "8", U'8'}, Case{"rounded", "B", U'B'},
                   Case{"roundedJapanese", "護", U'護'}, Case{"roundedJapanese", "順", U'順'}, Case{"roundedJapanese", "、", U'、'}}) {
        SCOPED_TRACE(c.text);
        auto sprites = glyphs::render(oneSet(c.font, 1.5, {{"glyph", c.text}}), "test");
        Ink drawn = rasterise(sprites.at(0));
        Ink font = freetypeGlyph(shippedWords()["fonts"][c.font]["file"], c.cp, 150);
        Ink::Box a = drawn.box(), b = font.box();
        EXPECT_NEAR(a.right - a.left, b.right - b.left, 2);
        EXPECT_NEAR(a.bottom - a.top, b.bottom - b.top, 2);
        EXPECT_GE(overlap(drawn, font), 0.9);
    }
}

TEST(Glyphs, TheSpritesOfASetLineUpAsOneLineOfType) {
    auto sprites = glyphs::render(oneSet("rounded", 1, {{"x", "x"}, {"xx", "xx"}, {"tall", "Tg"}, {"x_space", "x "}}), "test");
    for (const char* name : {"xx", "tall", "x_space"}) EXPECT_EQ(named(sprites, name).height, named(sprites, "x").height) << name;
    // One baseline: the x's foot is on the same row in every sprite.
    EXPECT_EQ(rasterise(named(sprites, "x")).box().bottom, rasterise(named(sprites, "xx")).box().bottom);
    EXPECT_NEAR(named(sprites, "xx").width, 2 * named(sprites, "x").width, 1);
    EXPECT_GT(named(sprites, "x_space").width, named(sprites, "x").width + 10) << "a trailing space is part of the width";
    // A pivot at the centre, which is how the gate lays sprites side by side.
    EXPECT_NE(named(sprites, "x").svg.find("data-pivot=\"0.5 0.5\""), std::string::npos);
}

TEST(Glyphs, TheLinesOfATextStandOneUnderTheOtherCentred) {
    json words = oneSet("rounded", 1, {{"two_lines", "xxxxxx\nx"}, {"one_line", "xxxxxx"}});
    words["sets"][0]["lineSpacing"] = 1.5;
    auto sprites = glyphs::render(words, "test");
    Ink two = rasterise(named(sprites, "two_lines"));
    Ink::Box x = rasterise(named(sprites, "one_line")).box();
    // The second line's x sits a line spacing (1.5 em, 150 px) under the first line's.
    Ink::Box all = two.box();
    EXPECT_NEAR(all.bottom - x.bottom, 150, 2);
    // Between the lines, nothing; under them, the one x in the middle.
    int lowLeft = two.width, lowRight = -1;
    for (int y = 0; y < two.height; ++y)
        for (int px = 0; px < two.width; ++px) {
            if (!two.at(px, y)) continue;
            EXPECT_FALSE(y > x.bottom && y < all.bottom - (x.bottom - x.top)) << "ink between the lines at row " << y;
            if (y > x.bottom) lowLeft = std::min(lowLeft, px), lowRight = std::max(lowRight, px);
        }
    EXPECT_NEAR((lowLeft + lowRight) / 2.0, two.width / 2.0, 3);
    EXPECT_LT(lowRight - lowLeft, (x.right - x.left) / 4) << "the second line is one x";
}

TEST(Glyphs, AFaultInTheWordsFileIsNamed) {
    struct Case {
        const char* what;
        json words;
        const char* says;
    };
    json badColour = oneSet("rounded", 1, {{"a", "a"}});
    badColour["sets"][0]["color"] = "brown";
    json unknownField = oneSet("rounded", 1, {{"a", "a"}});
    unknownField["sets"][0]["weight"] = 700;
    json noFont = oneSet("rounded", 1, {{"a", "a"}});
    noFont["fonts"]["rounded"] = {{"file", "/nonexistent/Rounded.ttf"}, {"package", "fonts-rounded"}};
    const std::vector<Case> cases{
        {"a character the font lacks", oneSet("rounded", 1, {{"snow", "a\u2603"}}),
         "words.json: sets[0].texts.snow: Quicksand has no glyph for U+2603"},
        {"a font that is not installed", noFont, "words.json: fonts.rounded: cannot read the font /nonexistent/Rounded.ttf (it comes with the Debian package fonts-rounded"},
        {"an unknown font", oneSet("serif", 1, {{"a", "a"}}), "words.json: sets[0].font: no font \"serif\" in fonts"},
        {"a colour that is not one", badColour, "words.json: sets[0].color: expected \"#RRGGBB\""},
        {"an unknown field", unknownField, "words.json: sets[0]: unknown field \"weight\""},
        {"a name that is no file name", oneSet("rounded", 1, {{"../a", "a"}}), "words.json: sets[0].texts.../a: a sprite's name"},
        {"a size out of range", oneSet("rounded", 0, {{"a", "a"}}), "words.json: sets[0].size: expected a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            glyphs::render(c.words, "words.json");
            ADD_FAILURE() << "accepted";
        } catch (const glyphs::Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.says, 0), 0u) << e.what();
        }
    }
}

TEST(Glyphs, RunWritesEverySpriteAndOnlyThose) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("woodland-glyphs-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path words = dir / "words.json";
    std::ofstream(words) << oneSet("rounded", 1, {{"a", "a"}, {"b", "b"}}).dump();
    std::ostringstream out, err;
    ASSERT_EQ(glyphs::run({"glyphs", words.string(), (dir / "out").string()}, out, err), 0) << err.str();
    std::ofstream(dir / "out" / "gone.svg") << "<svg/>";  // a sprite the words file no longer makes
    ASSERT_EQ(glyphs::run({"glyphs", words.string(), (dir / "out").string()}, out, err), 0) << err.str();
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir / "out")) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"a.svg", "b.svg"}));
    EXPECT_EQ(glyphs::run({"glyphs", (dir / "missing.json").string(), (dir / "out").string()}, out, err), 1);
    EXPECT_NE(err.str().find("missing.json: cannot be read"), std::string::npos) << err.str();
    fs::remove_all(dir);
}

// The phone downloads these: every one draws something, and all of them stay small.
TEST(Glyphs, TheShippedWordsDrawAndStaySmall) {
    auto sprites = glyphs::render(shippedWords(), "words.json");
    size_t bytes = 0;
    for (const auto& s : sprites) {
        SCOPED_TRACE(s.name);
        EXPECT_NE(s.svg.find("<path"), std::string::npos);
        EXPECT_GT(rasterise(s).box().right, 0);
        // A browser takes a picture's size in whole pixels: a fraction would stretch it there.
        EXPECT_EQ(s.width, std::floor(s.width));
        EXPECT_EQ(s.height, std::floor(s.height));
        bytes += s.svg.size();
    }
    EXPECT_LT(bytes, 80u * 1024) << "the words outgrew a few kilobytes a sprite";
}

}  // namespace
