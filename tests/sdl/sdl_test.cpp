// The SDL backend run headless: what the canvas draws is read back pixel by pixel (through SDL's
// software renderer, and through GL off screen), events are
// pushed into SDL's queue and pumped, and sound plays through SDL's dummy audio driver.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/input.h"
#include "platform/resources.h"
#include "platform/sdl/image_lib.h"
#include "platform/sdl/mixer_lib.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_canvas.h"

namespace fs = std::filesystem;
using namespace wl;
using wl::sdl::App;
using wl::sdl::AppOptions;
using wl::sdl::MixerLibrary;
using wl::sdl::SdlAudio;
using wl::sdl::SdlCanvas;

namespace {

// Much of what follows places its quads by plain numbers that rest on this size: (60, 40) is the
// centre of the picture, and y 80 is the first row below it. Changing either number moves what
// those tests sample.
constexpr int kW = 120, kH = 80;  // not square, so width and height cannot be swapped unseen

// Makes an empty folder for the running test, named after the process and the test so that test
// programs running side by side keep apart. It must be called while a test is running: outside
// one, current_test_info() gives null.
fs::path makeTempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterised tests carry slashes in their names, as in Cases/CanvasPlacement, which would
    // turn into nested folders; each character that is not a letter or a digit becomes an
    // underscore. The cast is needed because isalnum is undefined for negative chars.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    fs::path dir = fs::temp_directory_path() / ("woodland_sdl_" + std::to_string(::getpid()) + "_" + name);
    // A process id can come round again, so a folder left behind by an earlier run is emptied out
    // before it is used.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Creates the folders on the way, so callers can name a path such as dir / "sprite/red.svg" at
// once. The stream is a temporary that closes at the end of its statement, so the file is complete
// when this returns. Binary mode keeps WAV bytes as they are.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// 100 SVG units to a world unit, as the sprites are authored.
std::string squareSvg(const char* fill) {
    return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">)") +
           R"(<rect x="0" y="0" width="100" height="100" fill=")" + fill + R"("/></svg>)";
}

// Red top left, blue top right, green bottom left, yellow bottom right: every flip and quarter
// turn puts a different colour in each corner.
const std::string kQuadrants =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">)"
    R"(<rect x="0" y="0" width="50" height="50" fill="#ff0000"/>)"
    R"(<rect x="50" y="0" width="50" height="50" fill="#0000ff"/>)"
    R"(<rect x="0" y="50" width="50" height="50" fill="#00ff00"/>)"
    R"(<rect x="50" y="50" width="50" height="50" fill="#ffff00"/>)"
    "</svg>";

// Builds a sprite without a file or a Resources: the size and pivot come from the SVG's own
// header. A 100 x 100 SVG is a sprite of 1 x 1 units, so drawing it at 40 pixels a unit makes a 40
// x 40 raster. A bad header fails the test but still returns the sprite, since a function with a
// result cannot use ASSERT.
SpriteAsset makeSprite(const std::string& svg, std::string path = "sprite/test") {
    SpriteAsset s;
    s.path = std::move(path);
    s.svg = svg;
    std::string why;
    EXPECT_TRUE(parseSvgHeader(svg, s.sizeUnits, s.pivot, why)) << why;
    return s;
}

using RGBA = std::array<int, 4>;
// The channels are ints rather than bytes, so a failure message prints them as numbers and not as
// characters.
constexpr RGBA kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255}, kYellow{255, 255, 0, 255};
constexpr RGBA kBlack{0, 0, 0, 255};

// A picture read back from a canvas: four bytes a pixel, rows packed without padding, the top row
// first. The coordinates given to at() are not checked, so they must lie inside w and h.
struct Pixels {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    RGBA at(int x, int y) const {
        const uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// Reads the canvas as it stands, also in the middle of a frame: several tests read, draw some more
// and read again. A failed read is recorded against the test with its reason.
Pixels read(const SdlCanvas& canvas) {
    Pixels px;
    std::string why;
    EXPECT_TRUE(canvas.readPixels(px.rgba, px.w, px.h, why)) << why;
    return px;
}

::testing::AssertionResult near(RGBA got, RGBA want, int tolerance = 3) {
    // Compares all four channels, alpha included, each within the tolerance. The default of 3 lets
    // a half-covered white pass as 127 or 128 alike, while a wrong colour, off by dozens, fails.
    // The message gives both colours whole, whichever channel was out.
    for (int i = 0; i < 4; ++i)
        if (std::abs(got[i] - want[i]) > tolerance)
            return ::testing::AssertionFailure() << "got (" << got[0] << "," << got[1] << "," << got[2] << ","
                                                 << got[3] << ") want (" << want[0] << "," << want[1] << ","
                                                 << want[2] << "," << want[3] << ")";
    return ::testing::AssertionSuccess();
}

// A PCM WAV of a soft tone, so the mixer has something real to decode.
void writeWav(const fs::path& p, float seconds) {
    // Mono, 16 bits a sample. One second is 44100 samples, so 88200 bytes of sound follow the
    // header.
    const int rate = 44100;
    const int n = int(seconds * float(rate));
    std::string d;
    // WAV numbers are stored low byte first whatever the machine, so the bytes are taken out by
    // shifting instead of copying the integer's memory: 16 becomes 10 00 00 00 in hex.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) d.push_back(char((v >> (8 * i)) & 0xff)); };
    auto u16 = [&](uint16_t v) { d.push_back(char(v & 0xff)); d.push_back(char(v >> 8)); };
    d += "RIFF";
    // The RIFF size counts everything after itself: 4 bytes of "WAVE", 24 of the format chunk with
    // its header, 8 of the data chunk's header, which makes 36, and then two bytes for each
    // sample. One second gives 88236.
    u32(uint32_t(36 + n * 2));
    d += "WAVEfmt ";
    // The format chunk in order: its length of 16, PCM, one channel, samples a second, bytes a
    // second, bytes a sample frame, bits a sample. The bytes a second and a frame follow from one
    // channel of two bytes, and must change with it.
    u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    d += "data";
    u32(uint32_t(n * 2));
    // A 440 Hz sine reaching 3000 of a possible 32767. The detour through int16_t keeps the sign:
    // a negative sample must become its two's complement bits, and converting a negative double
    // straight to an unsigned type is undefined.
    for (int i = 0; i < n; ++i) u16(uint16_t(int16_t(3000 * std::sin(6.2831853 * 440.0 * i / rate))));
    writeFile(p, d);
}

// Opens a fresh app for each test, without a window, at kW x kH, and offers shorthands for its
// canvas. Fixtures derived from it choose sound by overriding withAudio(), and one with a SetUp of
// its own has to call this one first, because that is where the app opens.
class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir();
        AppOptions o;
        o.headless = true;
        o.width = kW;
        o.height = kH;
        o.audio = withAudio();
        std::string why;
        ASSERT_TRUE(app.open(o, why)) << why;
    }
    // The app closes while the sprites and clips it loaded are still alive, as it clears the
    // texture and sound pointers kept in them. A test may already have closed the app itself, so a
    // second close has to be harmless.
    void TearDown() override {
        app.close();
        fs::remove_all(dir);
    }
    // Asked from SetUp, when the object is fully built, so an override in a derived fixture is the
    // one that answers.
    virtual bool withAudio() const { return false; }
    SdlCanvas& canvas() { return app.canvas(); }
    // Starts a frame on opaque black, the colour kBlack stands for in the checks.
    void clear() { canvas().begin({0, 0, 0, 1}); }
    // Sprites drawn must outlive the canvas that holds their textures.
    SpriteAsset& keep(SpriteAsset s) { return sprites.emplace_back(std::move(s)); }
    // A clip of a soft tone, written to a file of its own.
    AudioClip& clip(const std::string& name, float seconds) {
        // The name is also the file's name, so two clips of one test need different names or the
        // second overwrites the first one's file. The reference stays good when further clips are
        // added.
        AudioClip& c = clips.emplace_back();
        c.name = name;
        c.path = "audio/" + name;
        c.file = (dir / (name + ".wav")).string();
        c.seconds = seconds;
        writeWav(c.file, seconds);
        return c;
    }

    // A deque rather than a vector, because adding at its end leaves references to earlier
    // elements valid, and the tests hold such references while adding more. Both deques are
    // declared before the app: members are destroyed in reverse order, so the app goes first.
    std::deque<SpriteAsset> sprites;
    std::deque<AudioClip> clips;  // the same for clips and the mixer's chunks
    App app;
    fs::path dir;
};

// ---------------------------------------------------------------- drawing

using CanvasDraw = Headless;

TEST_F(CanvasDraw, BeginClearsToTheBackground) {
    // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153. The three channels differ so that swapped ones
    // show, and a tolerance of 1 leaves room for rounding and nothing else.
    canvas().begin({0.2f, 0.4f, 0.6f, 1});
    Pixels px = read(canvas());
    ASSERT_EQ(px.w, kW);
    ASSERT_EQ(px.h, kH);
    EXPECT_EQ(canvas().width(), kW);
    EXPECT_EQ(canvas().height(), kH);
    // The four corners and the centre: a clear that missed an edge or swapped width and height
    // would leave one of them wrong.
    for (auto [x, y] : {std::pair{0, 0}, {kW - 1, 0}, {0, kH - 1}, {kW - 1, kH - 1}, {60, 40}})
        EXPECT_TRUE(near(px.at(x, y), {51, 102, 153, 255}, 1)) << x << "," << y;
}

// The quad covers x 40..80, y 20..60 of the screen (top left origin) in every case; each case
// says which colour is seen at the centre of each of the quad's corners.
struct Placement {
    // Becomes the last part of the test's name, so it must be unique among the cases and made of
    // letters, digits and underscores.
    const char* name;
    Quad quad;
    RGBA topLeft, topRight, bottomLeft, bottomRight;
};

// GoogleTest finds this by the argument's type and prints the case by its name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const Placement& p, std::ostream* os) { *os << p.name; }

class CanvasPlacement : public Headless, public ::testing::WithParamInterface<Placement> {};

TEST_P(CanvasPlacement, SpriteLandsWhereTheQuadSays) {
    const Placement& c = GetParam();
    SpriteAsset& sprite = keep(makeSprite(kQuadrants));
    clear();
    // At 40 pixels a unit the raster is 40 x 40, the quad's own size, so each colour fills 20 x 20
    // pixels. The four points sampled below are the centres of those squares, ten pixels from the
    // nearest change of colour.
    canvas().draw(sprite, 40, c.quad, {1, 1, 1, 1});
    EXPECT_EQ(canvas().drawn(), 1);
    Pixels px = read(canvas());
    EXPECT_TRUE(near(px.at(50, 30), c.topLeft)) << "top left";
    EXPECT_TRUE(near(px.at(70, 30), c.topRight)) << "top right";
    EXPECT_TRUE(near(px.at(50, 50), c.bottomLeft)) << "bottom left";
    EXPECT_TRUE(near(px.at(70, 50), c.bottomRight)) << "bottom right";
    // Nothing spills outside the quad (two pixels of slack for the filtered edge).
    for (auto [x, y] : {std::pair{37, 40}, {83, 40}, {60, 17}, {60, 63}, {37, 17}, {83, 63}})
        EXPECT_TRUE(near(px.at(x, y), kBlack)) << "outside at " << x << "," << y;
}

// A quad of 40 x 40. Unturned, its top left corner is pivot minus pivotInQuad: {50, 30} less {10,
// 10} and {80, 60} less {40, 40} both give (40, 20). The angle is in degrees, clockwise on the
// screen.
Quad quadAt(Vec2 pivot, Vec2 pivotInQuad, float angle = 0, bool fx = false, bool fy = false) {
    Quad q;
    q.pivot = pivot;
    q.size = {40, 40};
    q.pivotInQuad = pivotInQuad;
    q.angle = angle;
    q.flipX = fx;
    q.flipY = fy;
    return q;
}

// The cases with a turn hold the quad at its middle, {20, 20}, because only then does a square
// turned by quarters cover the same pixels. The lambda at the end names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasPlacement,
    ::testing::Values(
        Placement{"PivotNearTopLeft", quadAt({50, 30}, {10, 10}), kRed, kBlue, kGreen, kYellow},
        Placement{"PivotAtBottomRight", quadAt({80, 60}, {40, 40}), kRed, kBlue, kGreen, kYellow},
        Placement{"FlipX", quadAt({60, 40}, {20, 20}, 0, true, false), kBlue, kRed, kYellow, kGreen},
        Placement{"FlipY", quadAt({60, 40}, {20, 20}, 0, false, true), kGreen, kYellow, kRed, kBlue},
        Placement{"FlipBoth", quadAt({60, 40}, {20, 20}, 0, true, true), kYellow, kGreen, kBlue, kRed},
        // Clockwise on screen: what was top left moves to the top right.
        Placement{"QuarterTurnClockwise", quadAt({60, 40}, {20, 20}, 90), kGreen, kRed, kYellow, kBlue},
        Placement{"QuarterTurnBack", quadAt({60, 40}, {20, 20}, -90), kBlue, kYellow, kRed, kGreen},
        Placement{"HalfTurn", quadAt({60, 40}, {20, 20}, 180), kYellow, kGreen, kBlue, kRed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasDraw, RotatesAboutThePivotNotTheCentre) {
    // A 40 x 10 bar held at its left end, turned a quarter clockwise: it hangs down from the pivot.
    SpriteAsset& sprite = keep(makeSprite(squareSvg("#ff0000")));
    // Unturned, the bar would cover x 60..100 and y 15..25. Turned a quarter clockwise about (60,
    // 20), it covers x 55..65 and y 20..60. So (60, 55) is near its far end, (60, 64) is past it
    // and (52, 40) is beside it. A turn about the bar's centre would leave (60, 55) black.
    Quad q;
    q.pivot = {60, 20};
    q.size = {40, 10};
    q.pivotInQuad = {0, 5};
    q.angle = 90;
    clear();
    canvas().draw(sprite, 40, q, {1, 1, 1, 1});
    Pixels px = read(canvas());
    EXPECT_TRUE(near(px.at(60, 30), kRed));
    EXPECT_TRUE(near(px.at(60, 55), kRed));
    EXPECT_TRUE(near(px.at(60, 64), kBlack)) << "past the bar's end";
    EXPECT_TRUE(near(px.at(80, 20), kBlack)) << "where the unturned bar would be";
    EXPECT_TRUE(near(px.at(52, 40), kBlack)) << "beside the bar";
}

struct TintCase {
    const char* name;
    Color tint;
    RGBA want;  // white sprite over black
};

// Lets a failure name the case instead of dumping its bytes.
void PrintTo(const TintCase& c, std::ostream* os) { *os << c.name; }

class CanvasTint : public Headless, public ::testing::WithParamInterface<TintCase> {};

// The tint multiplies the sprite's colour and its alpha decides how much of the black shows
// through. The result's own alpha stays 255, since the background is opaque.
TEST_P(CanvasTint, TintAndAlphaApply) {
    const TintCase& c = GetParam();
    SpriteAsset& sprite = keep(makeSprite(squareSvg("#ffffff")));
    clear();
    canvas().draw(sprite, 40, quadAt({60, 40}, {20, 20}), c.tint);
    EXPECT_TRUE(near(read(canvas()).at(60, 40), c.want));
}

// Worked from a white sprite: 0.5 and 0.25 of 255 round to 128 and 64. Full green at a quarter
// alpha over black leaves 64 of green. A tint of {2, -1, 1} counts as {1, 0, 1}, so it gives
// magenta and does not wrap round to some other colour.
INSTANTIATE_TEST_SUITE_P(Cases, CanvasTint,
                         ::testing::Values(TintCase{"White", {1, 1, 1, 1}, {255, 255, 255, 255}},
                                           TintCase{"Colour", {1, 0.5f, 0.25f, 1}, {255, 128, 64, 255}},
                                           TintCase{"HalfAlpha", {1, 1, 1, 0.5f}, {128, 128, 128, 255}},
                                           TintCase{"ColourAndAlpha", {0, 1, 0, 0.25f}, {0, 64, 0, 255}},
                                           TintCase{"OutOfRangeIsClamped", {2, -1, 1, 1}, {255, 0, 255, 255}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasDraw, SpriteAlphaBlendsOverWhatIsBelow) {
    SpriteAsset& below = keep(makeSprite(squareSvg("#0000ff"), "sprite/below"));
    SpriteAsset& above = keep(makeSprite(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">)"
        R"(<rect width="100" height="100" fill="#ff0000" fill-opacity="0.5"/></svg>)",
        "sprite/above"));
    // Half of red over opaque blue leaves 128 of each. The opacity is rounded once when the SVG is
    // rasterised and again when it is blended, hence the slightly wider tolerance.
    clear();
    canvas().draw(below, 40, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
    canvas().draw(above, 40, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
    EXPECT_TRUE(near(read(canvas()).at(60, 40), {128, 0, 128, 255}, 4));
}

TEST_F(CanvasDraw, DotsCoverThePixelTheyFallInOverWhatIsBelowAndBlendByTheirOpacity) {
    SpriteAsset& red = keep(makeSprite(squareSvg("#ff0000"), "sprite/red"));
    clear();
    canvas().draw(red, 40, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
    // The fractions are chosen to tell falling into a pixel from rounding to one: (60.7, 40.2)
    // belongs to pixel (60, 40), where rounding would pick 61, and (10.0, 5.9) belongs to (10, 5),
    // where rounding would pick row 6.
    const Vec2 solid[] = {{60.7f, 40.2f}, {10.0f, 5.9f}};
    canvas().drawPoints(solid, 2, {0, 0, 1, 1});
    // White at half opacity over black gives 128 in each colour, which shows that a dot is blended
    // and not simply written.
    const Vec2 faint[] = {{20.5f, 20.5f}};
    canvas().drawPoints(faint, 1, {1, 1, 1, 0.5f});
    Pixels px = read(canvas());
    EXPECT_TRUE(near(px.at(60, 40), {0, 0, 255, 255})) << "drawn over the sprite gathered before it";
    EXPECT_TRUE(near(px.at(61, 40), kRed)) << "one pixel only";
    EXPECT_TRUE(near(px.at(60, 41), kRed));
    EXPECT_TRUE(near(px.at(10, 5), {0, 0, 255, 255}));
    EXPECT_TRUE(near(px.at(10, 6), kBlack));
    EXPECT_TRUE(near(px.at(20, 20), {128, 128, 128, 255}, 4));
}

// ---------------------------------------------------------------- drawing through GL

// The batched draw as a window has it, on SDL's off-screen video driver (GL through EGL, no
// display needed). Skipped, saying why, where the machine has no GL at all.
class GlCanvas : public ::testing::Test {
protected:
    // Every skip returns from here with the later members still null. GoogleTest then passes over
    // the test's body but still runs TearDown, so that has to cope with a window or renderer that
    // was not made.
    void SetUp() override {
        // Override priority, because a plain hint yields to an SDL_VIDEODRIVER set in the
        // environment, and the test would then run on some other driver.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");  // draws wait in a queue, as in a window
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no off-screen video: " << SDL_GetError();
        window = SDL_CreateWindow("gl", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
        if (window) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        SDL_RendererInfo info;
        // SDL can hand out its software renderer too. That one is refused here: these tests are
        // about batches and filtering on the accelerated path, and a pass in software would say
        // nothing about them.
        if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE))
            GTEST_SKIP() << "no GL renderer off screen: " << SDL_GetError();
        // The canvas draws with the renderer but does not own it: several canvases share one
        // renderer in the tests below, and TearDown destroys it separately.
        canvas = std::make_unique<SdlCanvas>(renderer, false);
    }
    void TearDown() override {
        // The canvas goes first because its textures belong to the renderer, then the renderer,
        // then the window it draws in. The hints are put back last, so that later tests choose
        // their own driver.
        canvas.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        SDL_ResetHint(SDL_HINT_RENDER_BATCHING);
    }
    SpriteAsset& keep(SpriteAsset s) { return sprites.emplace_back(std::move(s)); }
    // A quad given by its top left corner and held at its middle, so an angle turns it in place.
    // {2, 2} with a size of {24, 24} has its pivot at (14, 14).
    static Quad placed(Vec2 topLeft, Vec2 size, float angle = 0) {
        Quad q;
        q.size = size;
        q.pivotInQuad = {size.x / 2, size.y / 2};
        q.pivot = {topLeft.x + size.x / 2, topLeft.y + size.y / 2};
        q.angle = angle;
        return q;
    }
    // Pixels of the box that are neither pure red nor pure blue: only filtering makes them.
    static int mixed(const Pixels& px, int x0, int y0, int x1, int y1) {
        // The comparison is exact, since a texel copied unfiltered keeps its colour to the bit.
        // The box is half open, x1 and y1 excluded. Background black counts as mixed too, so a box
        // expected to hold none must lie wholly on the sprite.
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                RGBA c = px.at(x, y);
                if (c != kRed && c != kBlue) ++n;
            }
        return n;
    }

    std::deque<SpriteAsset> sprites;  // outlive the canvas that holds their textures
    // Null until SetUp has got that far, which is how TearDown knows what there is to destroy.
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    // Held by pointer so that it can be destroyed before the renderer, and so that a test can drop
    // it early to play the end of a run.
    std::unique_ptr<SdlCanvas> canvas;
};

// Eight upright stripes, red and blue, two pixels each at 16 pixels a unit.
const std::string kStripes =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">)"
    R"(<rect width="100" height="100" fill="#0000ff"/>)"
    R"(<rect x="0" width="12.5" height="100" fill="#ff0000"/><rect x="25" width="12.5" height="100" fill="#ff0000"/>)"
    R"(<rect x="50" width="12.5" height="100" fill="#ff0000"/><rect x="75" width="12.5" height="100" fill="#ff0000"/>)"
    "</svg>";

TEST_F(GlCanvas, AnUprightSpriteAtItsRastersSizeShowsItsTexelsExactlyAndOthersAreFiltered) {
    SpriteAsset& stripes = keep(makeSprite(kStripes, "sprite/stripes"));
    // Gathered filtered, then texel for pixel, from one page: each batch must be carried out with
    // its own filtering, not with the last one set on the page.
    canvas->begin({0, 0, 0, 1});
    canvas->draw(stripes, 16, placed({2, 2}, {24, 24}), {1, 1, 1, 1});            // scaled by 1.5
    canvas->draw(stripes, 16, placed({70, 30}, {16, 16}, 30), {1, 1, 1, 1});       // turned
    canvas->draw(stripes, 16, placed({40.4f, 2.3f}, {16.6f, 16}), {1, 1, 1, 1});   // within a pixel
    // Only the third sprite qualifies: it is upright, and its quad is within a pixel of the
    // raster's 16 x 16. The first is stretched and the second is turned, so both need filtering.
    EXPECT_EQ(canvas->unfiltered(), 1);
    Pixels px = read(*canvas);
    EXPECT_GT(mixed(px, 2, 2, 26, 26), 24) << "the scaled sprite is filtered";
    // Drawn at its raster's 16 pixels from the whole pixel nearest its corner.
    EXPECT_EQ(mixed(px, 40, 2, 56, 18), 0);
    // Two pixels a stripe, red first: x 40 and 41 give 0 and are red, 42 and 43 give 1 and are
    // blue, and so on across the sixteen.
    for (int x = 40; x < 56; ++x) EXPECT_EQ(px.at(x, 10), ((x - 40) / 2) % 2 ? kBlue : kRed) << x;
    // The quad asked for runs from 40.4 to 57.0, so it covers pixel 56. That pixel stays black
    // because the sprite is drawn at its raster's 16 pixels from x 40, not stretched to the quad.
    // The next check does the same for the row under it.
    EXPECT_EQ(px.at(56, 10), kBlack);
    EXPECT_EQ(px.at(48, 18), kBlack);
    EXPECT_GT(mixed(px, 70, 30, 86, 46), 8) << "the turned sprite is filtered";
    // Next frame, the page's filtering was last left unfiltered: the first batch turns it back.
    canvas->begin({0, 0, 0, 1});
    canvas->draw(stripes, 16, placed({2, 2}, {24, 24}), {1, 1, 1, 1});
    EXPECT_GT(mixed(read(*canvas), 2, 2, 26, 26), 24);
    // The same page now has to switch to unfiltered after the scaled sprite has been read back
    // once. The second read must find that sprite still filtered, so drawing more may not disturb
    // what is already in the picture.
    canvas->draw(stripes, 16, placed({40, 2}, {16, 16}), {1, 1, 1, 1});
    EXPECT_GT(mixed(read(*canvas), 2, 2, 26, 26), 24) << "read back, then drawn over unfiltered";
}

// A 4 x 4 picture of its own pixel size, two columns red and two blue, stretched ten times over a
// 40 x 40 quad at (10, 10) on black: a texture's edge texels reach its quad's edges (no fading
// into a border) and end there, and in between it is filtered like any stretched texture.
const std::string kFourColumns =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 4 4" preserveAspectRatio="none">)"
    R"(<rect width="2" height="4" fill="#ff0000"/><rect x="2" width="2" height="4" fill="#0000ff"/></svg>)";

// Shared by the software and the GL test, so both ways of drawing are held to the same edges. An
// ASSERT in here ends this function only, not the test that called it.
void expectStretchedToItsQuadsEdges(SdlCanvas& canvas, SpriteAsset& sprite) {
    // Set before the first draw, because that is when the raster is made. A sprite with a pixel
    // size of its own is rasterised at that size and the density is left out of it.
    sprite.pixelsW = sprite.pixelsH = 4;
    canvas.begin({0, 0, 0, 1});
    Quad q;
    q.size = {40, 40};
    q.pivotInQuad = {20, 20};
    // Held at its middle, the quad covers 10 up to but not including 50 both ways. The first and
    // last columns inside it are 10 and 49, the nearest outside are 9 and 50.
    q.pivot = {30, 30};
    canvas.draw(sprite, 40, q, {1, 1, 1, 1});
    int w = 0, h = 0;
    ASSERT_TRUE(canvas.rasterSize(sprite, w, h));
    EXPECT_EQ(w, 4) << "its own size, not the density's 40";
    EXPECT_EQ(h, 4);
    Pixels px = read(canvas);
    for (int y : {10, 30, 49}) {
        EXPECT_TRUE(near(px.at(10, y), kRed)) << "left edge, row " << y;
        EXPECT_TRUE(near(px.at(49, y), kBlue)) << "right edge, row " << y;
        EXPECT_EQ(px.at(9, y), kBlack) << "nothing left of the quad, row " << y;
        EXPECT_EQ(px.at(50, y), kBlack) << "nothing right of it, row " << y;
    }
    // Column 30 lies where red and blue blend, so its colour is not named but compared with itself
    // further down: if the top edge faded into a border, row 10 would be darker than row 30.
    EXPECT_TRUE(near(px.at(30, 10), px.at(30, 30), 2)) << "the top row is as opaque as the middle";
    EXPECT_EQ(px.at(30, 9), kBlack);
    EXPECT_EQ(px.at(30, 50), kBlack);
    int mixedInRow = 0;
    // Each texel is ten pixels wide here. Filtering blends between the centres of the second and
    // third columns, at x 25 and 35, so about ten pixels of the row are mixed. Without filtering
    // there would be none; four are enough to tell.
    for (int x = 10; x < 50; ++x) mixedInRow += px.at(x, 30) != kRed && px.at(x, 30) != kBlue;
    EXPECT_GE(mixedInRow, 4) << "filtered between the columns";
}

TEST_F(CanvasDraw, APictureOfItsOwnPixelSizeIsStretchedToItsQuadsEdges) {
    expectStretchedToItsQuadsEdges(canvas(), keep(makeSprite(kFourColumns, "sprite/columns")));
}

TEST_F(GlCanvas, APictureOfItsOwnPixelSizeIsStretchedToItsQuadsEdges) {
    expectStretchedToItsQuadsEdges(*canvas, keep(makeSprite(kFourColumns, "sprite/columns")));
}

TEST_F(GlCanvas, RastersKeptAcrossRunsGoUpAsTheyWereAndADamagedOneIsMadeAgain) {
    SpriteAsset& sprite = keep(makeSprite(kQuadrants));
    // This fixture has no folder of its own, so the test makes one, named by process, and clears
    // it at both ends.
    const fs::path cache = fs::temp_directory_path() / ("woodland_gl_rasters_" + std::to_string(::getpid()));
    fs::remove_all(cache);
    // Half transparent, so a raster read back without its premultiplying would show brighter.
    const Color half{1, 1, 1, 0.5f};
    // One picture for every canvas: a quad of the raster's own size and a smaller turned one. The
    // second samples between texels and at the raster's edges, where a raster restored wrongly
    // would show first.
    auto draw = [&](SdlCanvas& c) {
        c.setRasterCache(cache.string());
        c.begin({0, 0, 0, 1});
        c.draw(sprite, 40, placed({40, 20}, {40, 40}), half);
        c.draw(sprite, 40, placed({85, 20}, {30, 30}, 20), half);
        return read(c);
    };
    Pixels made = draw(*canvas);
    EXPECT_EQ(canvas->readFromCache(), 0);
    // Red at half opacity over black is 128. This pins the first picture to a known value before
    // the later ones are compared with it.
    EXPECT_TRUE(near(made.at(50, 30), {128, 0, 0, 255}, 2));
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(cache)) files.push_back(e.path());
    // Drawn twice at one density, the sprite still leaves a single file, so files[0] below is the
    // one that matters.
    ASSERT_EQ(files.size(), 1u);
    // Plays another run: a new canvas, with no textures yet, on the same folder. rasterised()
    // counts the raster as one whether it came from the SVG or from the folder; readFromCache()
    // tells the two apart.
    auto again = [&](int wantHits) {
        SdlCanvas c(renderer, false);
        Pixels px = draw(c);
        EXPECT_EQ(c.rasterised(), 1);
        EXPECT_EQ(c.readFromCache(), wantHits);
        // Compared byte for byte, without a tolerance: a raster read back has to be the one that
        // was written, not merely one that looks like it.
        EXPECT_EQ(px.rgba, made.rgba) << "the same picture, filtered edges and all";
        c.releaseTextures();
    };
    // Drops the canvas that made the raster, as the end of a run would, so what the next canvas
    // draws comes from the folder or from the SVG.
    canvas.reset();
    again(1);
    // Cuts nine bytes off the end, as an interrupted write might. The start of the file is intact,
    // so a check of the beginning alone would accept it; expecting no hit asks for the loss to be
    // noticed.
    fs::resize_file(files[0], fs::file_size(files[0]) - 9);
    again(0);
    again(1);  // the damaged one was replaced
    fs::remove_all(cache);
}

TEST_F(GlCanvas, TheSoftwareRenderersPictureIsTheWindowsPicture) {
    // The same draws through GL and through the canvas's own drawing for SDL's software
    // renderer: turned, scaled, mirrored, tinted, faded, clipped, texel for pixel, dots.
    SpriteAsset& quads = keep(makeSprite(kQuadrants, "sprite/quads"));
    SpriteAsset& stripes = keep(makeSprite(kStripes, "sprite/stripes"));
    // Draws the same list on whichever canvas it is given and reads it back, so a difference
    // between the two pictures can come from the renderers alone.
    auto scene = [&](SdlCanvas& c) {
        c.begin({0.1f, 0.2f, 0.3f, 1});
        c.draw(quads, 40, placed({4, 4}, {40, 40}, 33), {1, 1, 1, 1});
        Quad mirrored = placed({50, 6}, {30, 22}, -12);
        mirrored.flipX = true;
        mirrored.flipY = true;
        c.draw(quads, 40, mirrored, {1, 0.5f, 0.8f, 0.6f});
        c.draw(stripes, 16, placed({84, 4}, {16, 16}), {1, 1, 1, 1});
        // Covers x 60..100 and y 40..70, less than the turned quad beneath it, so the clip really
        // cuts. It is lifted again before the dots, both of which lie outside it.
        Rect clip{60, 40, 40, 30};
        c.setClip(&clip);
        c.draw(stripes, 16, placed({55, 35}, {50, 40}, 71), {1, 1, 1, 0.75f});
        c.setClip(nullptr);
        const Vec2 dots[] = {{3.5f, 70.2f}, {110.9f, 75.0f}};
        c.drawPoints(dots, 2, {1, 1, 0, 0.5f});
        return read(c);
    };
    Pixels gl = scene(*canvas);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer* software = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(software, nullptr);
    Pixels own;
    {
        // In a scope of its own because the canvas must free its textures while the software
        // renderer they belong to still exists.
        SdlCanvas c(software, false);
        own = scene(c);
    }
    SDL_DestroyRenderer(software);
    SDL_FreeSurface(surface);
    // The loop below reads both pictures with one index, so they must have the same length before
    // it starts.
    ASSERT_EQ(own.rgba.size(), gl.rgba.size());
    int worst = 0, apart = 0;
    for (size_t i = 0; i < gl.rgba.size(); ++i) {
        // Subtracted as ints, so that a darker byte less a brighter one does not wrap round.
        int d = std::abs(int(gl.rgba[i]) - int(own.rgba[i]));
        worst = std::max(worst, d);
        // Counts single channels, so a pixel that is out in three of them adds three.
        apart += d > 2;
    }
    EXPECT_LE(worst, 4) << "the two filter and blend alike, to a rounding";
    EXPECT_LT(apart, 10) << "of " << gl.rgba.size() / 4 << " pixels";
}

TEST_F(CanvasDraw, AClipKeepsDrawsInsideItUntilItIsLifted) {
    SpriteAsset& red = keep(makeSprite(squareSvg("#ff0000"), "sprite/red"));
    clear();
    Rect clip{50, 30, 20, 20};  // x 50..70, y 30..50
    canvas().setClip(&clip);
    // The quad covers x 40..80 and y 20..60, so each point expected black below lies inside the
    // quad and is empty because of the clip alone.
    canvas().draw(red, 40, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
    Pixels px = read(canvas());
    EXPECT_TRUE(near(px.at(60, 40), kRed));
    EXPECT_TRUE(near(px.at(52, 32), kRed));
    EXPECT_TRUE(near(px.at(45, 40), kBlack)) << "left of the clip";
    EXPECT_TRUE(near(px.at(60, 25), kBlack)) << "above the clip";
    EXPECT_TRUE(near(px.at(75, 55), kBlack)) << "below and right of it";
    canvas().setClip(nullptr);
    canvas().draw(red, 40, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
    EXPECT_TRUE(near(read(canvas()).at(45, 40), kRed));
}

TEST_F(CanvasDraw, QuadsWhollyOffScreenAreSkippedAndNeverRasterised) {
    // Worked from pivots at the middle of 40 x 40: the first ends at x -1, the second starts at
    // 120.5, the third ends exactly at y 0 and the fourth starts exactly at 80, so touching an
    // edge does not count as showing. Turned by 45 degrees, the last reaches 28.3 from its pivot,
    // to -1.7.
    const Quad off[] = {
        quadAt({-21, 40}, {20, 20}),        // left
        quadAt({kW + 20.5f, 40}, {20, 20}),  // right
        quadAt({60, -20}, {20, 20}),        // above
        quadAt({60, kH + 20}, {20, 20}),    // below
        quadAt({-30, -30}, {20, 20}, 45),   // its turned corner still short of the screen
    };
    for (const Quad& q : off) {
        // A new sprite for each quad, so that its texture pointer speaks for this quad and not for
        // one drawn before it.
        SpriteAsset& sprite = keep(makeSprite(squareSvg("#ff0000")));
        clear();
        canvas().draw(sprite, 40, q, {1, 1, 1, 1});
        EXPECT_EQ(canvas().drawn(), 0) << "pivot " << q.pivot.x << "," << q.pivot.y;
        EXPECT_EQ(sprite.texture, nullptr);
    }
    // Skipping has to come before rasterising: a sprite that stays out of sight costs neither the
    // time nor the room of a raster.
    EXPECT_EQ(canvas().rasterised(), 0);
}

TEST_F(CanvasDraw, QuadsReachingOntoTheScreenAreDrawn) {
    SpriteAsset& sprite = keep(makeSprite(squareSvg("#ff0000")));
    // Only its right edge shows.
    clear();
    // The quad runs from x -35 to 5, so five columns of it are on the screen, and (2, 40) is in
    // one of them.
    canvas().draw(sprite, 40, quadAt({-15, 40}, {20, 20}), {1, 1, 1, 1});
    EXPECT_EQ(canvas().drawn(), 1);
    EXPECT_TRUE(near(read(canvas()).at(2, 40), kRed));

    // Unturned it would lie above the screen; turned a quarter it hangs down into it.
    Quad bar;
    // Unturned, the bar covers y -10..0, just off the top. Turned about (60, -5), it covers x
    // 55..65 and y -5..55. A test of the unturned box would skip it wrongly.
    bar.pivot = {60, -5};
    bar.size = {60, 10};
    bar.pivotInQuad = {0, 5};
    bar.angle = 90;
    clear();
    canvas().draw(sprite, 40, bar, {1, 1, 1, 1});
    // Still one after a second sprite: the count starts over with each begin().
    EXPECT_EQ(canvas().drawn(), 1);
    EXPECT_TRUE(near(read(canvas()).at(60, 30), kRed));
}

TEST_F(CanvasDraw, InvisibleQuadsDrawNothing) {
    SpriteAsset& sprite = keep(makeSprite(squareSvg("#ff0000")));
    clear();
    // Two ways to be invisible: a tint with no alpha, and below it a quad with no width. Neither
    // may count as drawn.
    canvas().draw(sprite, 40, quadAt({60, 40}, {20, 20}), {1, 1, 1, 0});
    Quad flat = quadAt({60, 40}, {20, 20});
    flat.size = {0, 40};
    canvas().draw(sprite, 40, flat, {1, 1, 1, 1});
    EXPECT_EQ(canvas().drawn(), 0);
    EXPECT_TRUE(near(read(canvas()).at(60, 40), kBlack));
}

TEST_F(CanvasDraw, AQuadPlacedByAnUnboundedTransformLeavesThePictureAlone) {
    SpriteAsset& sprite = keep(makeSprite(squareSvg("#ff0000")));
    clear();
    // Three quads with no usable place: an angle that is not a number, an infinite width and a
    // pivot that is finite but far beyond any screen. The turn of 10 degrees matters, as it
    // carries the width into both coordinates of the corners and so spreads the infinity to both.
    Quad turned = quadAt({60, 40}, {20, 20}, std::nanf(""));
    Quad vast = quadAt({60, 40}, {20, 20}, 10);
    vast.size = {INFINITY, 40};
    Quad far = quadAt({60, 40}, {20, 20}, 10);
    far.pivot = {1e30f, 40};
    for (const Quad& q : {turned, vast, far}) canvas().draw(sprite, 40, q, {1, 1, 1, 1});
    Pixels px = read(canvas());
    // Every seventh pixel both ways is enough, since a quad gone wrong would smear over large
    // parts of the picture.
    for (int y = 0; y < kH; y += 7)
        for (int x = 0; x < kW; x += 7) ASSERT_TRUE(near(px.at(x, y), kBlack)) << x << "," << y;
}

// ---------------------------------------------------------------- rasterising

struct SizeCase {
    // The sprite's size in world units, then the pixels to a unit, then the raster size expected
    // from them.
    Vec2 units;
    float ppu;
    int w, h;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.units.x << " x " << c.units.y << " units at " << c.ppu << " ppu";
}

// textureSize() is a static calculation, so these cases need neither an app nor a renderer.
class TextureSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TextureSize, RoundsUpAndStaysWithinLimits) {
    const SizeCase& c = GetParam();
    int w = 0, h = 0;
    SdlCanvas::textureSize(c.units, c.ppu, SdlCanvas::kMaxTextureSide, w, h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextureSize,
                         ::testing::Values(SizeCase{{1, 1}, 32, 32, 32},
                                           SizeCase{{2, 1}, 10.5f, 21, 11},
                                           SizeCase{{1, 0.2f}, 11, 11, 3},       // up, not to nearest
                                           SizeCase{{0.3f, 0.3f}, 100, 30, 30},  // float noise is not a pixel
                                           SizeCase{{0.001f, 0.001f}, 1, 1, 1},  // never empty
                                           SizeCase{{100, 1}, 100, 4096, 41},    // shape kept when too big
                                           SizeCase{{1, 100}, 100, 41, 4096},
                                           SizeCase{{50, 50}, 100, 4096, 4096}));

// ---------------------------------------------------------------- strips drawn of a raster

struct BandCase {
    // Free text for the reader; the name generator further down turns it into a valid test name.
    const char* name;
    int w, h;
    std::function<bool(int x, int y)> shows;  // which texels are not transparent
    bool saves;                               // the strips cover less than the whole quad
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class VisibleBands : public ::testing::TestWithParam<BandCase> {};

// Whatever the strips leave out must draw nothing: a sample point there reads transparent texels
// only (bilinear: columns floor(u - 0.5) and the next, rows likewise).
TEST_P(VisibleBands, LeaveOutOnlyWhatSamplesTransparentTexels) {
    const BandCase& c = GetParam();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    // Rows are found through the pitch, since SDL may pad them. A texel that shows gets alpha
    // 0x80, half transparent, so that counting only fully opaque texels as visible would fail.
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = c.shows(x, y) ? 0x80402010u : 0u;
    const std::vector<SdlCanvas::Band> bands = SdlCanvas::visibleBands(s);
    // True for a texel that shows at all. Coordinates outside the raster give false, which makes
    // the border around it read as transparent.
    auto opaqueAt = [&](int x, int y) { return x >= 0 && y >= 0 && x < c.w && y < c.h && c.shows(x, y); };
    const float b = float(SdlCanvas::kBorder);
    int missed = 0;
    // Walks the raster and its border in steps of an eighth of a texel. An eighth is exact in
    // floating point, so the steps add up without drift and land exactly on the strips' edges.
    for (float v = -b; v < float(c.h) + b; v += 0.125f) {
        for (float u = -b; u < float(c.w) + b; u += 0.125f) {
            // The four texels a bilinear sample reads: at u 10.25, floor(9.75) gives column 9, so
            // columns 9 and 10 are read. If none of the four shows, the sample draws nothing and
            // may be left out.
            int cx = int(std::floor(u - 0.5f)), cy = int(std::floor(v - 0.5f));
            bool reads = opaqueAt(cx, cy) || opaqueAt(cx + 1, cy) || opaqueAt(cx, cy + 1) || opaqueAt(cx + 1, cy + 1);
            if (!reads) continue;
            bool inside = false;
            // Strips include their left and top edges and exclude the right and bottom ones, so a
            // point on the seam of two strips belongs to one of them.
            for (const auto& band : bands) inside |= u >= band.x0 && u < band.x1 && v >= band.y0 && v < band.y1;
            if (!inside) ++missed;
        }
    }
    EXPECT_EQ(missed, 0) << "sample points that show something but lie in no strip";
    double area = 0;
    for (size_t i = 0; i < bands.size(); ++i) {
        // An empty or inverted strip would add nothing or a negative area to the sum below and so
        // spoil the measure of what is saved.
        EXPECT_LT(bands[i].x0, bands[i].x1);
        EXPECT_LT(bands[i].y0, bands[i].y1);
        if (i > 0) {
            // Comparing neighbours is enough because the strips must also come in order from top
            // to bottom. Overlapping ones would blend half-transparent texels twice.
            EXPECT_LE(bands[i - 1].y1, bands[i].y0) << "strips never overlap";
        }
        area += double(bands[i].x1 - bands[i].x0) * double(bands[i].y1 - bands[i].y0);
    }
    const double whole = double(c.w + 2 * b) * double(c.h + 2 * b);
    // Covering everything would pass the check for missed points, so shapes with much empty space
    // must also save at least a fifth of the quad's area, border included.
    if (c.saves) {
        EXPECT_LT(area, 0.8 * whole);
    }
    SDL_FreeSurface(s);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, VisibleBands,
    ::testing::Values(
        BandCase{"everything", 20, 30, [](int, int) { return true; }, false},
        BandCase{"a dot in the middle", 64, 64, [](int x, int y) { return x == 30 && y == 33; }, true},
        BandCase{"a diagonal ray", 120, 200, [](int x, int y) { return std::abs(x - y * 120 / 200) < 6; }, true},
        BandCase{"a hill: empty above, full below", 90, 80, [](int x, int y) { return y > 30 + (x % 30); }, true},
        BandCase{"two blobs with a gap", 40, 100, [](int x, int y) { return (y < 10 || y > 90) && x > 5 && x < 30; }, true},
        BandCase{"the corner texels", 30, 60, [](int x, int y) { return (x == 0 || x == 29) && (y == 0 || y == 59); }, false}),
    [](const auto& info) {
        // GoogleTest takes letters, digits and underscores in a test's name, so the spaces, commas
        // and colons of the cases are replaced.
        std::string n = info.param.name;
        for (char& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// What shows of a raster: the share of wholly transparent texels, and the rows from which every
// row down to the foot is wholly opaque.
TEST(Coverage, OfARasterCountsClearTexelsAndFindsItsOpaqueFoot) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 10, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    auto alpha = [&](int x, int y, uint8_t a) {
        // In ARGB8888 the alpha is the top byte of the pixel. The colour stays the same even at
        // alpha 0, so the count has to go by alpha and not by a pixel being zero.
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = uint32_t(a) << 24 | 0x336699;
    };
    // Rows 0 to 2 are clear, which is 30 texels. The next line clears five more in row 3, so 35 of
    // the 80 are transparent.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) alpha(x, y, y < 3 ? 0 : 255);
    for (int x = 0; x < 5; ++x) alpha(x, 3, 0);  // half a row clear
    // Row 5 is no longer wholly opaque, so the opaque foot begins at row 6, although row 4 above
    // it is opaque: the rows must be unbroken down to the last.
    alpha(9, 5, 254);                           // one texel not quite opaque
    Coverage c = SdlCanvas::coverageOf(s);
    EXPECT_TRUE(c.known);
    EXPECT_EQ(c.w, 10);
    EXPECT_EQ(c.h, 8);
    EXPECT_FLOAT_EQ(c.transparent, 35.0f / 80.0f);
    EXPECT_EQ(c.opaqueFromRow, 6) << "below the row with a texel that lets something through";
    alpha(0, 7, 128);  // the foot itself not opaque: no opaque rows at all
    // The raster's height stands for "no opaque rows": a loop starting at that row covers nothing.
    EXPECT_EQ(SdlCanvas::coverageOf(s).opaqueFromRow, 8);
    SDL_FreeSurface(s);
}

TEST(VisibleBands, ABlankRasterHasNone) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 50, 50, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, 0x00ffffffu);  // white, but wholly transparent
    EXPECT_TRUE(SdlCanvas::visibleBands(s).empty());
    SDL_FreeSurface(s);
}

TEST_F(CanvasDraw, RasterisesAtTheSizeTheDensityAsksAndCaches) {
    SpriteAsset& sprite = keep(makeSprite(squareSvg("#ff0000")));
    // Two units by one at 25 pixels a unit make a raster of 50 x 25. The quad it is drawn in is 40
    // x 40, which shows that the density sets the raster's size and the quad does not.
    sprite.sizeUnits = {2, 1};  // as if the SVG declared 200 x 100
    sprite.svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 200 100">)"
                 R"(<rect width="200" height="100" fill="#ff0000"/></svg>)";
    clear();
    canvas().draw(sprite, 25, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
    ASSERT_NE(sprite.texture, nullptr);
    int w = 0, h = 0;
    EXPECT_TRUE(canvas().rasterSize(sprite, w, h));
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 25);
    EXPECT_EQ(sprite.texturePpu, 25);

    // The same pointer after more draws means the raster was reused. The counter below confirms
    // it, since a new texture could happen to get an old one's address.
    void* first = sprite.texture;
    for (int i = 0; i < 3; ++i) canvas().draw(sprite, 25, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
    EXPECT_EQ(sprite.texture, first);
    EXPECT_EQ(canvas().rasterised(), 1);
}

TEST_F(CanvasDraw, RasterisesAgainWhenTheDensityChanges) {
    SpriteAsset& sprite = keep(makeSprite(kQuadrants));
    clear();
    // A raster of 20 x 20, stretched over the quad's 40 pixels. The second draw asks for twice the
    // density and must replace it, not go on stretching it.
    canvas().draw(sprite, 20, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
    ASSERT_NE(sprite.texture, nullptr);

    // The screen grew: twice the pixels per unit.
    clear();
    canvas().draw(sprite, 40, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
    ASSERT_NE(sprite.texture, nullptr);
    int w = 0, h = 0;
    EXPECT_TRUE(canvas().rasterSize(sprite, w, h));
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 40);
    EXPECT_EQ(sprite.texturePpu, 40);
    EXPECT_EQ(canvas().rasterised(), 2);
    // The new raster is the same picture.
    Pixels px = read(canvas());
    EXPECT_TRUE(near(px.at(50, 30), kRed));
    EXPECT_TRUE(near(px.at(70, 50), kYellow));

    // A density that gives the very same pixels is no reason to rasterise again.
    canvas().draw(sprite, 40.0001f, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
    // 40.0001 pixels a unit still round to 40 x 40, so what decides is the raster's size and not
    // the density as a number. Otherwise a slight wobble in the scale would rasterise afresh each
    // frame.
    EXPECT_EQ(canvas().rasterised(), 2);
}

TEST_F(CanvasDraw, ASpriteThatCannotBeRasterisedIsReportedNotRetriedEveryFrame) {
    SpriteAsset& broken = keep({});
    broken.path = "sprite/broken";
    broken.file = "/somewhere/broken.svg";
    broken.svg = "this is not an SVG";
    clear();
    // Three frames' worth of draws for a sprite that cannot be made. It leaves no texture and
    // counts neither as drawn nor as rasterised; what remains is an error that names the file.
    for (int i = 0; i < 3; ++i) canvas().draw(broken, 40, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
    EXPECT_EQ(broken.texture, nullptr);
    EXPECT_EQ(canvas().drawn(), 0);
    EXPECT_EQ(canvas().rasterised(), 0);
    EXPECT_NE(canvas().lastError().find("broken.svg"), std::string::npos) << canvas().lastError();
    // Other sprites still draw.
    SpriteAsset& fine = keep(makeSprite(squareSvg("#ff0000")));
    canvas().draw(fine, 40, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
    EXPECT_TRUE(near(read(canvas()).at(60, 40), kRed));
}

TEST_F(CanvasDraw, TexturesAreFreedAndTheirSlotsCleared) {
    writeFile(dir / "sprite/red.svg", squareSvg("#ff0000"));
    writeFile(dir / "sprite/blue.svg", squareSvg("#0000ff"));
    // Sprites that come from Resources this time, since releaseTextures(res) is given the
    // resources and has to clear the slots of the sprites they own.
    Resources res(dir.string());
    const SpriteAsset* red = res.sprite("sprite/red");
    const SpriteAsset* blue = res.sprite("sprite/blue");
    ASSERT_TRUE(red && blue) << res.error();

    clear();
    canvas().draw(*red, 40, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
    canvas().draw(*blue, 40, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
    ASSERT_NE(red->texture, nullptr);
    ASSERT_NE(blue->texture, nullptr);
    canvas().releaseTextures(res);
    EXPECT_EQ(red->texture, nullptr);
    EXPECT_EQ(blue->texture, nullptr);
    // With the density back at 0 and the pointer null, nothing claims that a raster exists, so the
    // next draw makes a new one.
    EXPECT_EQ(red->texturePpu, 0);

    // Drawn again after the release: rasterised afresh and right.
    clear();
    canvas().draw(*red, 40, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
    EXPECT_TRUE(near(read(canvas()).at(60, 40), kRed));

    // A canvas that goes takes its textures with it and leaves no dangling pointer behind.
    {
        // A second canvas on the same renderer. When its scope ends it must clear blue's slot,
        // which it filled, and leave red's alone, which the fixture's canvas filled again just
        // above.
        SdlCanvas other(app.renderer(), false);
        other.draw(*blue, 40, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
        ASSERT_NE(blue->texture, nullptr);
    }
    EXPECT_EQ(blue->texture, nullptr);
    EXPECT_NE(red->texture, nullptr) << "the other canvas freed a texture it did not make";
    canvas().releaseTextures(res);  // before the resources go
}

TEST_F(CanvasDraw, EveryShippedSpriteRasterises) {
    const fs::path sprites = fs::path(WOODLAND_ASSETS_SOURCE) / "sprite";
    ASSERT_TRUE(fs::is_directory(sprites)) << sprites;
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(sprites)) {
        if (entry.path().extension() != ".svg") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string svg((std::istreambuf_iterator<char>(in)), {});
        SpriteAsset s;
        s.path = entry.path().filename().string();
        s.svg = svg;
        std::string why;
        // Stops at the first header that cannot be read: without a size, the density worked out
        // next would divide by zero.
        ASSERT_TRUE(parseSvgHeader(svg, s.sizeUnits, s.pivot, why)) << s.path << ": " << why;
        // Fit the sprite's longer side to the screen's height.
        float ppu = float(kH) / std::max(s.sizeUnits.x, s.sizeUnits.y);
        Quad q;
        q.size = s.sizeUnits * ppu;
        // The asset's pivot is a fraction measured from the bottom, while the quad's is in pixels
        // from the top, hence the 1 - y. A pivot at 0.25 of a sprite 80 pixels tall lies 60 pixels
        // down.
        q.pivotInQuad = {q.size.x * s.pivot.x, q.size.y * (1 - s.pivot.y)};
        // Centres the picture wherever its pivot is: half the size back from the screen's middle
        // is the top left corner, and the pivot lies pivotInQuad from there.
        q.pivot = Vec2{kW / 2.0f, kH / 2.0f} - q.size * 0.5f + q.pivotInQuad;
        // Cleared to transparent and not to black, so that any alpha above 0 was put there by the
        // sprite, even by a black one.
        canvas().begin({0, 0, 0, 0});
        canvas().draw(s, ppu, q, {1, 1, 1, 1});
        EXPECT_NE(s.texture, nullptr) << s.path << ": " << canvas().lastError();
        Pixels px = read(canvas());
        int covered = 0;
        for (int y = 0; y < px.h; ++y)
            for (int x = 0; x < px.w; ++x) covered += px.at(x, y)[3] > 0;
        EXPECT_GT(covered, 0) << s.path << " drew nothing";
        // The sprite is local to this turn of the loop, so its texture must be given back before
        // it goes, or the canvas would be left holding on to a sprite that no longer exists.
        canvas().releaseTextures();
        ++checked;
    }
    // Without this, an empty folder would pass with nothing checked.
    EXPECT_GT(checked, 0);
}

// Drawn frame after frame at one density, a sprite is rasterised once, whatever size the
// rasteriser rounds its picture to; and every shipped sprite shares the atlas pages.
TEST_F(CanvasDraw, ShippedSpritesAreRasterisedOnceAcrossFrames) {
    Resources res(WOODLAND_ASSETS_SOURCE);
    std::vector<const SpriteAsset*> sprites;
    for (const auto& entry : fs::directory_iterator(fs::path(WOODLAND_ASSETS_SOURCE) / "sprite")) {
        if (entry.path().extension() != ".svg") continue;
        // The name is the path without its extension, below "sprite/", which is how Resources
        // looks sprites up.
        const SpriteAsset* s = res.sprite("sprite/" + entry.path().stem().string());
        ASSERT_TRUE(s) << res.error();
        sprites.push_back(s);
    }
    ASSERT_GT(sprites.size(), 10u);
    // A picture of its own pixel size is rasterised once, whatever the density.
    const int ownSize = int(std::count_if(sprites.begin(), sprites.end(), [](const SpriteAsset* s) { return s->pixelsW > 0; }));
    // Sprites of a fixed pixel size are rasterised at the first density and not again, so they
    // enter the total once, up front.
    int want = ownSize;
    for (float ppu : {37.3f, 60.0f, 72.0f, 108.0f}) {
        // Several frames at one density, so that a raster thrown away and remade between frames
        // would push the count up.
        for (int frame = 0; frame < 3; ++frame) {
            canvas().begin({0, 0, 0, 1});
            for (const SpriteAsset* s : sprites) canvas().draw(*s, ppu, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
            canvas().end();
        }
        // Each density adds the sprites that follow it. With 12 sprites, 2 of them of a fixed
        // size, the totals would be 12, 22, 32 and 42.
        want += int(sprites.size()) - ownSize;
        EXPECT_EQ(canvas().rasterised(), want) << "at " << ppu << " pixels a unit";
    }
    // Fewer pages than sprites means that at least some share one, which is what lets them be
    // drawn in one batch.
    EXPECT_LT(canvas().pages(), int(sprites.size()));
    canvas().releaseTextures(res);
}

// Rasters kept across runs: a second canvas reads back the first one's, and a damaged file is
// rasterised afresh, never drawn.
TEST_F(CanvasDraw, RastersAreKeptAcrossRunsAndADamagedOneIsMadeAgain) {
    SpriteAsset& sprite = keep(makeSprite(kQuadrants));
    const fs::path cache = dir / "rasters";
    {
        // Canvases of its own on the app's renderer stand for separate runs: each begins without
        // textures, and the folder is all that passes from one to the next.
        SdlCanvas first(app.renderer(), false);
        first.setRasterCache(cache.string());
        first.begin({0, 0, 0, 1});
        first.draw(sprite, 40, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
        EXPECT_EQ(first.readFromCache(), 0);
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(cache)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);

    auto drawAgain = [&](int wantHits) {
        SdlCanvas again(app.renderer(), false);
        again.setRasterCache(cache.string());
        again.begin({0, 0, 0, 1});
        again.draw(sprite, 40, quadAt({60, 40}, {20, 20}), {1, 1, 1, 1});
        // One raster is counted in either case; the line after this tells whether it was read from
        // the folder or made from the SVG.
        EXPECT_EQ(again.rasterised(), 1);
        EXPECT_EQ(again.readFromCache(), wantHits);
        Pixels px = read(again);
        EXPECT_TRUE(near(px.at(55, 35), kRed));
        EXPECT_TRUE(near(px.at(65, 45), kYellow));
    };
    drawAgain(1);
    // Half a file: the raster's later rows are gone. The next canvas has to make it again, and the
    // one after that finds the replacement.
    fs::resize_file(files[0], fs::file_size(files[0]) / 2);
    drawAgain(0);
    drawAgain(1);  // the damaged one was replaced
}

// ---------------------------------------------------------------- screenshots

TEST_F(CanvasDraw, ScreenshotWritesAPngOfTheDrawnPicture) {
    SpriteAsset& sprite = keep(makeSprite(kQuadrants));
    canvas().begin({0, 0, 0, 1});
    canvas().draw(sprite, 40, quadAt({50, 30}, {10, 10}), {1, 1, 1, 1});
    const fs::path png = dir / "shot.png";
    std::string why;
    ASSERT_TRUE(canvas().screenshot(png.string(), why)) << why;

    std::ifstream in(png, std::ios::binary);
    // The eight bytes each PNG file begins with, so the format is checked without relying on the
    // decoder used below.
    char sig[8] = {};
    in.read(sig, 8);
    EXPECT_EQ(std::string(sig, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    SDL_Surface* loaded = IMG_Load(png.string().c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    // Converted because a decoder may return another layout. RGBA32 means red, green, blue, alpha
    // in memory order on any machine, which is what pixel() reads.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->w, kW);
    EXPECT_EQ(rgba->h, kH);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
        return RGBA{p[0], p[1], p[2], p[3]};
    };
    // The quad's corner is at (40, 20), so these are the centres of its red and yellow squares,
    // and (5, 5) is background.
    EXPECT_TRUE(near(pixel(50, 30), kRed));
    EXPECT_TRUE(near(pixel(70, 50), kYellow));
    EXPECT_TRUE(near(pixel(5, 5), kBlack));
    SDL_FreeSurface(rgba);
}

TEST_F(CanvasDraw, ScreenshotToAnUnwritablePlaceSaysWhy) {
    canvas().begin({0, 0, 0, 1});
    std::string why;
    // The folders are deliberately not created, so the file cannot be opened for writing, whoever
    // runs the test.
    const std::string file = (dir / "no/such/folder/shot.png").string();
    EXPECT_FALSE(canvas().screenshot(file, why));
    EXPECT_NE(why.find(file), std::string::npos) << why;
}

// ---------------------------------------------------------------- events

class Events : public Headless {
protected:
    // SDL copies the event into its queue, so a local will do. The result is 1 when it was queued,
    // 0 when a filter dropped it, and negative on an error.
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // Positions are in window coordinates with y growing downwards, as SDL reports them; Input
    // answers with y growing upwards. A which of SDL_TOUCH_MOUSEID marks a press that SDL derived
    // from a touch.
    void mouseButton(bool down, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.which = which;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }
    void mouseMove(int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
        push(e);
    }
    // x and y are fractions of the window from 0 to 1, not pixels. The touch device is 1, an
    // ordinary one, as opposed to SDL_MOUSE_TOUCHID.
    void finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        push(e);
    }
    // Sets the scancode and leaves the keycode at zero, so what the app makes of the event has to
    // come from the key's position.
    void key(SDL_Scancode sc, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = sc;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        push(e);
    }
    // One turn of the main loop as far as input goes: the queued events are handed to the input,
    // then beginFrame() turns them into this frame's state. In the other order a press would be
    // seen a frame late.
    sdl::PumpResult frame() {
        sdl::PumpResult r = app.pumpEvents(input);
        input.beginFrame(kW, kH);
        return r;
    }
    Input input;
};

TEST_F(Events, TouchIsCountedOnceAsTheFingerNotTheSynthesisedMouse) {
    // What SDL makes of one touch: the finger, and a mouse press marked as coming from touch.
    mouseButton(true, 10, 10, SDL_TOUCH_MOUSEID);
    finger(SDL_FINGERDOWN, 7, 0.25f, 0.25f);
    frame();
    EXPECT_TRUE(input.pointerPressed());
    // A quarter of the way across and down is (30, 60) from the bottom left. The synthesised press
    // at (10, 10) came first and would have given (10, 70).
    EXPECT_EQ(input.pointerPosition(), (Vec2{0.25f * kW, kH - 0.25f * kH}));

    mouseMove(100, 70, SDL_TOUCH_MOUSEID);
    finger(SDL_FINGERMOTION, 7, 0.5f, 0.75f);
    frame();
    EXPECT_TRUE(input.pointerHeld());
    EXPECT_EQ(input.pointerPosition(), (Vec2{0.5f * kW, kH - 0.75f * kH}));

    mouseButton(false, 100, 70, SDL_TOUCH_MOUSEID);
    finger(SDL_FINGERUP, 7, 0.5f, 0.75f);
    frame();
    EXPECT_TRUE(input.pointerReleased());
    EXPECT_FALSE(input.pointerHeld());
}

TEST_F(Events, SynthesisedMouseAloneIsIgnored) {
    mouseButton(true, 10, 10, SDL_TOUCH_MOUSEID);
    mouseMove(30, 30, SDL_TOUCH_MOUSEID);
    frame();
    EXPECT_FALSE(input.pointerPressed());
    EXPECT_FALSE(input.pointerHeld());
    // Still at its starting place: the synthesised mouse may not even move the pointer.
    EXPECT_EQ(input.pointerPosition(), (Vec2{0, 0}));
}

TEST_F(Events, LeftMouseButtonIsThePointerWithTheOriginBottomLeft) {
    mouseButton(true, 30, 20);
    frame();
    EXPECT_TRUE(input.pointerPressed());
    EXPECT_EQ(input.pointerPosition(), (Vec2{30, kH - 20}));

    mouseMove(90, 75);
    frame();
    EXPECT_TRUE(input.pointerHeld());
    EXPECT_EQ(input.pointerPosition(), (Vec2{90, kH - 75}));

    mouseButton(false, 90, 75);
    frame();
    EXPECT_TRUE(input.pointerReleased());
}

// Viewport y 1 lies past the play area, so a press on the top row must land just inside it.
TEST_F(Events, TheScreensEdgesAreOnTheScreen) {
    struct Case { const char* name; bool touch; float x, y; Vec2 want; };
    // Flipping y turns the top row's 0 into 80, which is one past the last row, so positions are
    // held half a pixel inside the picture: 79.5 at the top, 0.5 at the left and at the bottom,
    // 119.5 at the right.
    for (Case c : {Case{"mouse on the top row", false, 60, 0, {60, kH - 0.5f}},
                   Case{"mouse on the left column", false, 0, 40, {0.5f, 40}},
                   Case{"touch at the top edge", true, 0.5f, 0, {60, kH - 0.5f}},
                   Case{"touch at the bottom right corner", true, 1, 1, {kW - 0.5f, 0.5f}}}) {
        SCOPED_TRACE(c.name);
        if (c.touch) finger(SDL_FINGERDOWN, 3, c.x, c.y);
        else mouseButton(true, int(c.x), int(c.y));
        frame();
        EXPECT_TRUE(input.pointerPressed());
        EXPECT_EQ(input.pointerPosition(), c.want);
        Vec2 viewport{input.pointerPosition().x / kW, input.pointerPosition().y / kH};
        EXPECT_LT(viewport.y, 1.0f);
        // Lets go again, so that the next case starts with a free pointer and its press counts as
        // a new one.
        if (c.touch) finger(SDL_FINGERUP, 3, c.x, c.y);
        else mouseButton(false, int(c.x), int(c.y));
        frame();
    }
}

// The pointer events before a size change were measured on the old size: the change must be
// handed on between them and those after it, so only the earlier ones are converted.
TEST_F(Events, ASizeChangeIsHandedOnBetweenTheEventsAroundIt) {
    // Shifts whatever positions are waiting by 100, a mark that is easy to spot: the press queued
    // before the change should carry it and the release after it should not.
    app.onResize = [&](int, int) { input.remap([](Vec2 p) { return Vec2{p.x + 100, p.y}; }, kW, kH); };
    mouseButton(true, 10, 10);
    SDL_Event r{};
    r.type = SDL_WINDOWEVENT;
    r.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    push(r);
    mouseMove(20, 20);
    mouseButton(false, 20, 20);
    // One frame takes in the press. The release is kept for the next, so that a press and release
    // between two frames are both seen; hence the second beginFrame() below.
    frame();
    app.onResize = nullptr;
    EXPECT_TRUE(input.pointerPressed());
    EXPECT_EQ(input.pointerPosition(), (Vec2{110, kH - 10})) << "the press, converted";
    input.beginFrame(kW, kH);
    EXPECT_TRUE(input.pointerReleased());
    EXPECT_EQ(input.pointerPosition(), (Vec2{20, kH - 20})) << "the release, measured after the change";
}

TEST_F(Events, OtherMouseButtonsAreIgnored) {
    mouseButton(true, 30, 20, 0, SDL_BUTTON_RIGHT);
    mouseButton(true, 30, 20, 0, SDL_BUTTON_MIDDLE);
    frame();
    EXPECT_FALSE(input.pointerPressed());
    // A stray left-button release with no press is not a release either.
    mouseButton(false, 30, 20);
    frame();
    EXPECT_FALSE(input.pointerReleased());
}

TEST_F(Events, OnlyTheFirstFingerIsThePointer) {
    finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f);
    finger(SDL_FINGERDOWN, 2, 0.9f, 0.9f);
    finger(SDL_FINGERMOTION, 2, 0.8f, 0.8f);
    frame();
    EXPECT_TRUE(input.pointerPressed());
    // The first finger, at (12, 72). The second would have put the pointer at (108, 8), or at (96,
    // 16) after its move.
    EXPECT_EQ(input.pointerPosition(), (Vec2{0.1f * kW, kH - 0.1f * kH}));

    // The second finger lifting does not release the first.
    finger(SDL_FINGERUP, 2, 0.8f, 0.8f);
    frame();
    EXPECT_FALSE(input.pointerReleased());
    EXPECT_TRUE(input.pointerHeld());

    // The finger that holds the pointer lifts, which frees it. Only then may another finger take
    // it over.
    finger(SDL_FINGERUP, 1, 0.2f, 0.1f);
    frame();
    EXPECT_TRUE(input.pointerReleased());

    // Once the first is up, the next finger down becomes the pointer.
    finger(SDL_FINGERDOWN, 2, 0.5f, 0.5f);
    frame();
    EXPECT_TRUE(input.pointerPressed());
    EXPECT_EQ(input.pointerPosition(), (Vec2{0.5f * kW, kH - 0.5f * kH}));
}

TEST_F(Events, FingersMadeFromTheMouseAreIgnored) {
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    // The id SDL gives to fingers it makes up from a mouse. The finger is pushed ahead of the
    // mouse press, so if it were not ignored it would take the pointer first, at (60, 40).
    e.tfinger.touchId = SDL_MOUSE_TOUCHID;
    e.tfinger.x = e.tfinger.y = 0.5f;
    push(e);
    mouseButton(true, 30, 20);
    frame();
    EXPECT_TRUE(input.pointerPressed());
    EXPECT_EQ(input.pointerPosition(), (Vec2{30, kH - 20})) << "the mouse, not its finger";
}

TEST_F(Events, KeyDIsPassedOnAndTheBackButtonSwallowed) {
    key(SDL_SCANCODE_D, true);
    EXPECT_FALSE(frame().quit);
    EXPECT_TRUE(input.key('D'));
    key(SDL_SCANCODE_D, false);
    frame();
    EXPECT_FALSE(input.key('D'));

    // Down and up within one frame, as a tap on the button arrives. Neither may end the program or
    // pass for a press on the screen.
    key(SDL_SCANCODE_AC_BACK, true);
    key(SDL_SCANCODE_AC_BACK, false);
    sdl::PumpResult r = frame();
    EXPECT_FALSE(r.quit);
    EXPECT_FALSE(input.pointerPressed());
}

TEST_F(Events, QuitAndWindowCloseEndTheLoop) {
    // An empty queue does not ask to quit, so the two results below come from the events pushed
    // before them.
    EXPECT_FALSE(frame().quit);
    SDL_Event q{};
    q.type = SDL_QUIT;
    push(q);
    EXPECT_TRUE(frame().quit);

    SDL_Event c{};
    c.type = SDL_WINDOWEVENT;
    c.window.event = SDL_WINDOWEVENT_CLOSE;
    push(c);
    EXPECT_TRUE(frame().quit);
}

TEST_F(Events, GoingToTheBackgroundLetsGoOfTheFinger) {
    finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f);
    frame();
    ASSERT_TRUE(input.pointerHeld());
    SDL_Event bg{};
    bg.type = SDL_APP_WILLENTERBACKGROUND;
    push(bg);
    EXPECT_TRUE(frame().background);
    // No finger-up was pushed: the release comes from going away. The system may not deliver the
    // real one, and the pointer would otherwise stay held for good.
    EXPECT_TRUE(input.pointerReleased());
    EXPECT_TRUE(frame().background) << "stays in the background until told otherwise";
    SDL_Event fg{};
    fg.type = SDL_APP_DIDENTERFOREGROUND;
    push(fg);
    EXPECT_FALSE(frame().background);
}

struct ScaleCase {
    // The point in window coordinates, the window's size, the size in drawable pixels, and the
    // position expected with its origin at the bottom left.
    float x, y;
    int windowW, windowH, pixelW, pixelH;
    Vec2 want;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << "(" << c.x << "," << c.y << ") in " << c.windowW << "x" << c.windowH << " over " << c.pixelW << "x" << c.pixelH;
}

class WindowToPixels : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(WindowToPixels, ScalesToDrawablePixelsAndFlipsY) {
    const ScaleCase& c = GetParam();
    EXPECT_EQ(sdl::windowToPixels(c.x, c.y, c.windowW, c.windowH, c.pixelW, c.pixelH), c.want);
}

// On a high-density screen each window unit is two pixels: (100, 150) becomes (200, 300) from the
// top, and 1200 - 300 = 900 from the bottom. With a window size of 0 there is nothing to divide
// by, so the point is taken as pixels: 40 - 10 = 30.
INSTANTIATE_TEST_SUITE_P(Cases, WindowToPixels,
                         ::testing::Values(ScaleCase{0, 0, 800, 600, 800, 600, {0, 600}},
                                           ScaleCase{800, 600, 800, 600, 800, 600, {800, 0}},
                                           ScaleCase{100, 150, 800, 600, 1600, 1200, {200, 900}},  // high DPI
                                           ScaleCase{10, 10, 0, 0, 50, 40, {10, 30}}));  // no window size

// ---------------------------------------------------------------- the window

// Sets an environment variable for one test and puts it back after.
class ScopedEnv {
public:
    // A null value removes the variable for the test. The old value is copied first, because the
    // pointer from getenv may not outlive the change. Declare it before the App, so that the app
    // closes while the setting still holds.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        // A variable that was set but empty is set to empty again, and one that was absent is
        // removed; had_ keeps the two apart, which the text alone could not.
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

TEST(Window, WithoutADisplayOpeningFailsWithSdlsReasonAndHeadlessStillWorks) {
    ScopedEnv driver("SDL_VIDEODRIVER", "no-such-display");
    App app;
    AppOptions o;
    o.audio = false;
    std::string why;
    EXPECT_FALSE(app.open(o, why));
    EXPECT_NE(why.find("no-such-display"), std::string::npos) << why;
    // A reason that fits on one line can be printed as a single message.
    EXPECT_EQ(why.find('\n'), std::string::npos) << "one line";
    EXPECT_FALSE(app.isOpen());

    // The caller's fallback: a headless demo render.
    o.headless = true;
    o.width = 64;
    o.height = 48;
    // The same App object is used again, so a failed open must leave nothing behind that keeps a
    // second one from working.
    ASSERT_TRUE(app.open(o, why)) << why;
    EXPECT_EQ(app.canvas().width(), 64);
    EXPECT_EQ(app.canvas().height(), 48);
}

TEST(Window, WithNoDisplayAtAllItSaysSoRatherThanShowNothing) {
    // Left to itself, SDL would open an invisible "offscreen" window here.
    ScopedEnv x11("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr), driver("SDL_VIDEODRIVER", nullptr);
    App app;
    AppOptions o;
    o.audio = false;
    std::string why;
    // Either outcome is right, depending on the machine. What must not happen is a success on a
    // driver that shows nothing.
    if (app.open(o, why)) {
        // Only on a machine with a screen of its own (a console with a GPU).
        std::string used = SDL_GetCurrentVideoDriver();
        EXPECT_NE(used, "offscreen");
        EXPECT_NE(used, "dummy");
    } else {
        EXPECT_NE(why.find("no display"), std::string::npos) << why;
        EXPECT_FALSE(app.isOpen());
    }
}

TEST(Window, OpensLandscapeFallsBackToSoftwareAndReportsResizes) {
    // SDL's dummy video driver has windows but nothing accelerated to draw them with.
    ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    SpriteAsset sprite = makeSprite(squareSvg("#ff0000"));  // outlives the app's canvas
    App app;
    AppOptions o;
    o.width = 480;  // asked for portrait
    o.height = 640;
    o.vsync = false;
    std::string why;
    ASSERT_TRUE(app.open(o, why)) << why;
    EXPECT_FALSE(app.headless());
    ASSERT_NE(app.window(), nullptr);
    EXPECT_EQ(app.rendererName(), "software");
    EXPECT_STREQ(SDL_GetWindowTitle(app.window()), "Woodland");
    EXPECT_TRUE(SDL_GetWindowFlags(app.window()) & SDL_WINDOW_RESIZABLE);
    // 480 x 640 was asked for and the sides come out swapped, so the window is wider than it is
    // tall.
    EXPECT_EQ(app.canvas().width(), 640);
    EXPECT_EQ(app.canvas().height(), 480);

    Input input;
    app.pumpEvents(input);  // whatever opening the window queued
    // The resize arrives as an event, so the canvas and the result are looked at after the next
    // pump and not right away.
    SDL_SetWindowSize(app.window(), 1000, 600);
    sdl::PumpResult r = app.pumpEvents(input);
    EXPECT_TRUE(r.resized);
    EXPECT_EQ(r.width, 1000);
    EXPECT_EQ(r.height, 600);
    EXPECT_EQ(app.canvas().width(), 1000);

    // Vsync switches while running, or says it cannot and stays as it was.
    bool before = app.vsync();
    if (app.setVSync(!before)) EXPECT_EQ(app.vsync(), !before);
    else EXPECT_EQ(app.vsync(), before);

    // A frame drawn in the window shows what was drawn.
    app.canvas().begin({0, 0, 0, 1});
    app.canvas().draw(sprite, 40, quadAt({500, 300}, {20, 20}), {1, 1, 1, 1});
    Pixels px = read(app.canvas());
    EXPECT_TRUE(near(px.at(500, 300), kRed));
    app.canvas().end();
}

// A browser gives the canvas its new size at once, before the touches that came on the old size
// are handled (as a window system does here): each touch is measured on the size the screen had
// when it came, and handed to the size change that follows it to be moved.
TEST(Window, ATouchIsMeasuredOnTheSizeTheScreenHadWhenItCame) {
    ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    App app;
    AppOptions o;
    o.width = 640;
    o.height = 480;
    o.vsync = false;
    std::string why;
    ASSERT_TRUE(app.open(o, why)) << why;
    Input input;
    app.pumpEvents(input);  // whatever opening the window queued
    // Finger positions are fractions, so the same numbers mean different pixels on different
    // sizes, which is what this test turns on.
    auto finger = [](Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = 4;
        e.tfinger.x = x;
        e.tfinger.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    };
    finger(SDL_FINGERDOWN, 0.5f, 0.5f);
    // Takes effect at once and queues its event behind the press, so by the time the press is
    // handled the window is already 240 tall.
    SDL_SetWindowSize(app.window(), 640, 240);
    finger(SDL_FINGERMOTION, 0.5f, 0.25f);
    // Filled from the callback: the sizes it was told, and each position that remap() offered it
    // to convert.
    std::vector<Vec2> sizes, waiting;  // what the size change is given to move
    app.onResize = [&](int w, int h) {
        sizes.push_back({float(w), float(h)});
        // Only records: the comma hands back each point unchanged, so what is checked afterwards
        // is how the press was measured and not what the callback did to it.
        input.remap([&](Vec2 p) { return waiting.push_back(p), p; }, w, h);
    };
    app.pumpEvents(input);
    app.onResize = nullptr;
    EXPECT_EQ(sizes, (std::vector<Vec2>{{640, 240}}));
    // The held position (none yet), then the press, on the 640x480 screen it came on.
    ASSERT_EQ(waiting.size(), 2u);
    // Half of 640 x 480. Measured on the new height it would have been (320, 120).
    EXPECT_EQ(waiting[1], (Vec2{320, 240}));
    input.beginFrame(640, 240);
    EXPECT_TRUE(input.pointerPressed());
    input.beginFrame(640, 240);  // a move after a press waits for the frame after it
    // A quarter down a height of 240 is 60, so 180 from the bottom; on the old height it would be
    // 360.
    EXPECT_EQ(input.pointerPosition(), (Vec2{320, 180})) << "the move, on the new size";
}

TEST(Window, OnlyOneAppAtATime) {
    App first, second;
    AppOptions o;
    o.headless = true;
    o.audio = false;
    std::string why;
    ASSERT_TRUE(first.open(o, why)) << why;
    // SDL is shared by the whole process, so a second app would work on the first one's state. It
    // is refused with a reason, and allowed once the first has closed.
    EXPECT_FALSE(second.open(o, why));
    EXPECT_FALSE(why.empty());
    first.close();
    EXPECT_TRUE(second.open(o, why)) << why;
}

TEST(Window, RejectsAnEmptyPicture) {
    App app;
    AppOptions o;
    o.headless = true;
    o.width = 0;
    std::string why;
    EXPECT_FALSE(app.open(o, why));
    // The reason has to mention the size, the thing that was wrong with the request.
    EXPECT_NE(why.find("size"), std::string::npos) << why;
}

// ---------------------------------------------------------------- the frame clock

TEST_F(CanvasDraw, FrameCapSleepsTheRestOfEachFrame) {
    using Clock = std::chrono::steady_clock;
    // Measured on the steady clock, which a change of the system's time does not move.
    auto start = Clock::now();
    app.waitForNextFrame(50);  // starts the cadence
    for (int i = 0; i < 5; ++i) app.waitForNextFrame(50);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_GE(ms, 95.0);   // five whole 20 ms frames, give or take the last millisecond
    EXPECT_LT(ms, 400.0);  // and not wildly more

    // Without a cap it does not wait.
    start = Clock::now();
    for (int i = 0; i < 5; ++i) app.waitForNextFrame(0);
    ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_LT(ms, 15.0);
}

TEST_F(CanvasDraw, ALateFrameIsNotMadeUpByRushingTheNext) {
    using Clock = std::chrono::steady_clock;
    app.waitForNextFrame(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));  // a frame four times too long
    // This call is already past its due time and returns at once. If the due time merely moved on
    // by 20 ms, from 20 to 40 with the clock at 80, the next call would return at once as well.
    // The cadence has to start again from now.
    app.waitForNextFrame(50);
    auto start = Clock::now();
    app.waitForNextFrame(50);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_GE(ms, 15.0) << "the frame after a late one still gets its time";
}

// ---------------------------------------------------------------- paths

TEST(Paths, DataFolderIsPerUserAndExists) {
    // A home of its own, empty at the start, so the folder found below was made by dataPath()
    // itself and nobody's real data is touched.
    fs::path home = fs::temp_directory_path() / ("woodland_sdl_data_" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    std::string path;
    {
        ScopedEnv xdg("XDG_DATA_HOME", home.string().c_str());
        path = App::dataPath();
    }
    // Asserted, not expected, because back() on an empty string below would be undefined.
    ASSERT_FALSE(path.empty());
    // rfind with position 0 looks at the start alone, so it gives 0 exactly when the path begins
    // with the home folder.
    EXPECT_EQ(path.rfind(home.string(), 0), 0u) << path;
    // Ends in a slash, so a file's name can be appended to it directly.
    EXPECT_EQ(path.back(), '/');
    EXPECT_NE(path.find("woodland"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(path));
    fs::remove_all(home);
}

struct LocaleCase {
    const char* preferred;
    const char* want;
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.preferred; }

class Language : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(Language, IsTheFirstPreferredLocalesLanguage) {
    // SDL takes its list of preferred locales from this hint when it is set, so the result does
    // not depend on the machine's own language.
    SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, GetParam().preferred);
    EXPECT_EQ(App::systemLanguage(), GetParam().want);
    SDL_ResetHint(SDL_HINT_PREFERRED_LOCALES);
}

// The first entry wins, its country is cut off and its letters are lowered: "FR_ca" gives "fr",
// and "en_US,ja_JP" gives "en" although "ja" follows.
INSTANTIATE_TEST_SUITE_P(Cases, Language,
                         ::testing::Values(LocaleCase{"ja_JP", "ja"}, LocaleCase{"ja_JP,en_US", "ja"},
                                           LocaleCase{"en_US,ja_JP", "en"}, LocaleCase{"de_DE,fr", "de"},
                                           LocaleCase{"FR_ca", "fr"}));

TEST(Paths, LanguageDefaultsToEnglish) {
    // Clears each of the variables that could name a language, and the next line the hint, so that
    // nothing is left to go by and the fallback shows.
    ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", nullptr),
        language("LANGUAGE", nullptr);
    SDL_ResetHint(SDL_HINT_PREFERRED_LOCALES);
    EXPECT_EQ(App::systemLanguage(), "en");
}

TEST(Paths, AssetsAreNextToTheProgram) {
    // The link points at the running test program, so the expected folder is worked out without
    // asking the app or SDL.
    std::string exe = fs::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(App::assetsPath(), exe + "/assets");
}

// ---------------------------------------------------------------- sound

class Sound : public Headless {
protected:
    bool withAudio() const override { return true; }
    void SetUp() override {
        // The base opens the app, with sound because withAudio() says so. The checks after it stop
        // a test here if the mixer did not come up, before it plays anything.
        Headless::SetUp();
        ASSERT_TRUE(app.hasAudio());
        ASSERT_TRUE(app.audio().ok()) << app.audio().error();
    }
    // Waits (a little at a time) for a channel to fall silent; false if it is still playing.
    bool waitSilent(int channel, int maxMs) {
        // Sound plays on a thread of its own in real time, so its end can only be waited for. The
        // limit is generous for a busy machine, and a silent channel is noticed within about 10
        // ms.
        for (int t = 0; t < maxMs; t += 10) {
            if (!audio().playing(channel)) return true;
            SDL_Delay(10);
        }
        return !audio().playing(channel);
    }
    SdlAudio& audio() { return app.audio(); }
};

TEST_F(Sound, PlaysAndStops) {
    AudioClip& tone = clip("tone", 1.0f);
    ASSERT_TRUE(audio().load(tone)) << audio().error();
    ASSERT_NE(tone.data, nullptr);
    void* decoded = tone.data;
    EXPECT_TRUE(audio().load(tone));
    // A second load keeps the decoded data; decoding again would leak it or pull it from under a
    // channel playing it.
    EXPECT_EQ(tone.data, decoded) << "decoded once";

    int ch = audio().play(tone, 1.0f, false);
    ASSERT_GE(ch, 0);
    ASSERT_LT(ch, SdlAudio::kChannels);
    EXPECT_TRUE(audio().playing(ch));
    audio().stop(ch);
    EXPECT_FALSE(audio().playing(ch));
}

TEST_F(Sound, AShortClipEndsByItselfAndALoopDoesNot) {
    AudioClip& blip = clip("blip", 0.05f);
    // Played without a load() before it: play() loads the clip when it has to. The loop uses the
    // same decoded clip on another channel.
    int once = audio().play(blip, 1.0f, false);
    int looped = audio().play(blip, 1.0f, true);
    ASSERT_GE(once, 0);
    ASSERT_GE(looped, 0);
    EXPECT_NE(once, looped);
    EXPECT_TRUE(waitSilent(once, 2000)) << "a 50 ms clip still plays after 2 s";
    EXPECT_TRUE(audio().playing(looped));
    audio().stop(looped);
    EXPECT_FALSE(audio().playing(looped));
}

TEST_F(Sound, VolumeIsScaledByTheMasterVolume) {
    AudioClip& tone = clip("tone", 1.0f);
    int ch = audio().play(tone, 1.0f, true);
    ASSERT_GE(ch, 0);
    // Passing -1 as the volume asks SDL_mixer for the current one without changing it. Full volume
    // is 0.7 x 128 = 89.6, so 90; half is 44.8, so 45; and 3.0 is held to 1 and gives 90 again.
    EXPECT_EQ(Mix_Volume(ch, -1), 90);  // 0.7 of 128
    audio().setVolume(ch, 0.5f);
    EXPECT_EQ(Mix_Volume(ch, -1), 45);
    audio().setVolume(ch, 3.0f);
    EXPECT_EQ(Mix_Volume(ch, -1), 90);

    // A new sound on a channel a loud one used starts at its own volume.
    audio().stop(ch);
    int quiet = audio().play(tone, 0.1f, false);
    // 0.1 x 0.7 x 128 is 8.96, so 9. SDL_mixer keeps a channel's volume from one sound to the
    // next, so play() must set it for each new sound.
    EXPECT_EQ(Mix_Volume(quiet, -1), 9);
}

TEST_F(Sound, PauseAllPausesAndResumesEveryChannel) {
    AudioClip& tone = clip("tone", 1.0f);
    int a = audio().play(tone, 1.0f, true);
    int b = audio().play(tone, 1.0f, true);
    audio().pauseAll(true);
    EXPECT_TRUE(Mix_Paused(a));
    EXPECT_TRUE(Mix_Paused(b));
    EXPECT_TRUE(audio().playing(a)) << "paused, not stopped";
    int c = audio().play(tone, 1.0f, false);
    // The pause is a state that outlasts the call and covers sounds begun under it; otherwise
    // something started behind a hidden window would be heard.
    EXPECT_TRUE(Mix_Paused(c)) << "a sound started while paused waits too";
    audio().pauseAll(false);
    EXPECT_FALSE(Mix_Paused(a));
    EXPECT_FALSE(Mix_Paused(c));
}

TEST_F(Sound, AHiddenOrMinimisedWindowPausesEverySoundUntilItIsBack) {
    AudioClip& tone = clip("tone", 1.0f);
    int rain = audio().play(tone, 1.0f, true);
    Input input;
    // Pushes one event and pumps it at once, so the mixer can be checked after each step. The
    // window event stays 0 for types that are not about a window.
    auto send = [&](Uint32 type, Uint8 windowEvent = 0) {
        SDL_Event e{};
        e.type = type;
        e.window.event = windowEvent;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        app.pumpEvents(input);
    };
    struct Case { Uint8 away, back; };
    for (Case c : {Case{SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN},
                   Case{SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}}) {
        send(SDL_WINDOWEVENT, c.away);
        EXPECT_TRUE(Mix_Paused(rain)) << int(c.away);
        send(SDL_WINDOWEVENT, c.back);
        EXPECT_FALSE(Mix_Paused(rain)) << int(c.back);
    }
    // Away for two reasons: back only when both are over.
    send(SDL_WINDOWEVENT, SDL_WINDOWEVENT_HIDDEN);
    send(SDL_APP_WILLENTERBACKGROUND);
    send(SDL_APP_DIDENTERFOREGROUND);
    EXPECT_TRUE(Mix_Paused(rain)) << "still hidden";
    send(SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN);
    EXPECT_FALSE(Mix_Paused(rain));
}

TEST_F(Sound, NoChannelMeansNoChannelNotAll) {
    AudioClip& tone = clip("tone", 1.0f);
    int a = audio().play(tone, 1.0f, true);
    int b = audio().play(tone, 1.0f, true);
    // SDL_mixer reads channel -1 as all channels, and -1 is also what play() returns for a dropped
    // sound. Passed through unchecked, stopping a sound that had not started would silence
    // everything.
    audio().stop(-1);
    // One past the last channel, the nearest number that is out of range at the other end.
    audio().stop(SdlAudio::kChannels);
    audio().setVolume(-1, 0);
    EXPECT_TRUE(audio().playing(a));
    EXPECT_TRUE(audio().playing(b));
    EXPECT_EQ(Mix_Volume(a, -1), 90);
    EXPECT_FALSE(audio().playing(-1));
}

TEST_F(Sound, WhenEveryChannelIsBusyTheSoundIsDropped) {
    AudioClip& tone = clip("tone", 1.0f);
    // Loops, so that no channel falls free during the test. They are handed out from 0 upwards,
    // each to the lowest free one.
    for (int i = 0; i < SdlAudio::kChannels; ++i) ASSERT_EQ(audio().play(tone, 1.0f, true), i);
    EXPECT_EQ(audio().play(tone, 1.0f, false), -1);
}

TEST_F(Sound, AMissingFileIsReportedAndPlaysNothing) {
    AudioClip& gone = clips.emplace_back();
    gone.name = "gone";
    // A path where no file was written. The clip still lives in the fixture's deque, like the
    // others.
    gone.file = (dir / "gone.wav").string();
    EXPECT_FALSE(audio().load(gone));
    EXPECT_EQ(gone.data, nullptr);
    EXPECT_NE(audio().error().find("gone.wav"), std::string::npos) << audio().error();
    EXPECT_EQ(audio().play(gone, 1.0f, false), -1);
}

TEST_F(Sound, ClosingFreesTheDecodedClips) {
    AudioClip& tone = clip("tone", 1.0f);
    audio().play(tone, 1.0f, true);
    ASSERT_NE(tone.data, nullptr);
    // The clip belongs to the fixture and outlives the app, so its pointer has to be cleared when
    // the mixer frees what it points to.
    app.close();
    EXPECT_EQ(tone.data, nullptr);
}

TEST_F(Sound, ReleasingTheResourcesClipsFreesThem) {
    writeWav(dir / "audio/chirp.wav", 0.2f);
    Resources res(dir.string());
    const AudioClip* chirp = res.clip("audio/chirp");
    ASSERT_NE(chirp, nullptr) << res.error();
    int ch = audio().play(*chirp, 1.0f, true);
    ASSERT_GE(ch, 0);
    ASSERT_NE(chirp->data, nullptr);
    // The resources are local and go before the app does, so their clips are released while both
    // still exist. The one that is playing has to be stopped first, as the mixer reads its data
    // from another thread.
    audio().releaseClips(res);
    EXPECT_EQ(chirp->data, nullptr);
    EXPECT_FALSE(audio().playing(ch)) << "a freed clip cannot go on playing";
}

TEST(SilentSound, WithoutADeviceEveryCallIsANoOp) {
    // No SDL app open, and an audio driver that does not exist: the mixer cannot open.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "no-such-driver", SDL_HINT_OVERRIDE);
    fs::path dir = makeTempDir();
    writeWav(dir / "tone.wav", 0.2f);
    AudioClip tone;
    tone.file = (dir / "tone.wav").string();
    {
        SdlAudio audio;
        EXPECT_FALSE(audio.ok());
        EXPECT_FALSE(audio.error().empty());
        EXPECT_FALSE(audio.load(tone));
        EXPECT_EQ(tone.data, nullptr);
        EXPECT_EQ(audio.play(tone, 1.0f, true), -1);
        // No channel, the first one and one in the middle: each call has to be accepted quietly
        // when there is no mixer behind it.
        for (int ch : {-1, 0, 5}) {
            EXPECT_FALSE(audio.playing(ch));
            audio.stop(ch);
            audio.setVolume(ch, 0.5f);
        }
        audio.pauseAll(true);
        audio.pauseAll(false);
    }
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    // No App here cleans up after the test, so whatever SDL started is taken down by hand.
    SDL_Quit();
    fs::remove_all(dir);
}

// ---------------------------------------------------------------- the mixer, loaded late

constexpr const char* kNoSuchMixer = "libwoodland-no-such-mixer.so.0";

// Mix_QuerySpec returns how often the device has been opened, 0 when it is closed. This asks the
// mixer linked into the test, which works because the one loaded at run time is the same library,
// as a test below checks.
bool deviceOpen() {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    return Mix_QuerySpec(&rate, &format, &channels) != 0;
}

// Leaves the sound option as AppOptions sets it, since the tests using this are about the app's
// own sound.
AppOptions headlessWithSound() {
    AppOptions o;
    o.headless = true;
    o.width = kW;
    o.height = kH;
    return o;
}

TEST(MixerLoading, ALibraryThatCannotBeLoadedSaysWhichAndWhy) {
    MixerLibrary library(kNoSuchMixer);
    library.start();
    // api() waits for the load started above to finish, so the answers after it are settled.
    EXPECT_EQ(library.api(), nullptr);
    // loaded() says that the attempt is over, not that it succeeded; a null api() is what tells of
    // failure.
    EXPECT_TRUE(library.loaded());
    EXPECT_NE(library.error().find(kNoSuchMixer), std::string::npos) << library.error();
}

TEST(MixerLoading, LoadsOnItsThreadOrElseOnTheFirstCallerAsTheMixerTheProgramWouldLink) {
    // Once with the load begun ahead on the library's own thread, and once with nothing begun,
    // when api() has to do it on the calling thread.
    for (bool started : {true, false}) {
        MixerLibrary library(wl::sdl::kMixerFile);
        if (started) {
            library.start();
            library.start();  // one load, however often it is started
        } else {
            EXPECT_FALSE(library.loaded()) << "nothing loads before it is asked for";
        }
        const wl::sdl::MixerApi* api = library.api();
        ASSERT_NE(api, nullptr) << library.error();
        EXPECT_TRUE(library.loaded());
        // Equal addresses show that it is the very library the test is linked with and not a
        // second copy. A copy would have its own channels, and the Mix_ calls in these tests would
        // look at the wrong ones.
        EXPECT_EQ(api->OpenAudio, &Mix_OpenAudio) << started;
        EXPECT_EQ(api->PlayChannel, &Mix_PlayChannel) << started;
    }
}

TEST(ImageLoading, IsTheSdlImageTheProgramWouldLinkAndLoadsOnlyWhenAsked) {
    wl::sdl::ImageLibrary library(wl::sdl::kImageFile);
    EXPECT_FALSE(library.loaded());
    const wl::sdl::ImageApi* api = library.api();
    ASSERT_NE(api, nullptr) << library.error();
    // The same check as for the mixer: the functions found by name are those the program would
    // have linked.
    EXPECT_EQ(api->LoadSizedSVG_RW, &IMG_LoadSizedSVG_RW);
    EXPECT_EQ(api->SavePNG, &IMG_SavePNG);
}

// Headless without the app's own sound: each test makes its SdlAudio on a library of its own.
using LateMixer = Headless;

TEST_F(LateMixer, ALoopBeforeTheDeviceKeepsItsChannelAndASoundWaitsForTheLibraryAndOpensIt) {
    MixerLibrary library(wl::sdl::kMixerFile);  // not started: only a sound makes it load
    SdlAudio audio(library, SdlAudio::Open::Later);
    audio.openIfLoaded();
    EXPECT_FALSE(library.loaded()) << "making it, and asking it to open if it can, waits for nothing";
    AudioClip& bed = clip("bed", 1.0f);
    AudioClip& tap = clip("tap", 1.0f);
    // A loop can start late without harm, so it is given a channel at once and held until there is
    // a device. The number returned has to stay right when the device opens.
    int kept = audio.play(bed, 0.5f, true);
    int dropped = audio.play(bed, 1.0f, true);
    ASSERT_GE(kept, 0);
    ASSERT_GE(dropped, 0);
    EXPECT_NE(kept, dropped);
    EXPECT_FALSE(library.loaded()) << "a loop does not wait for the library";
    EXPECT_TRUE(audio.playing(kept));
    // Changed while the loop is still waiting: it must start at this volume and not at the 0.5 it
    // was asked for with.
    audio.setVolume(kept, 0.25f);
    audio.stop(dropped);
    EXPECT_FALSE(audio.playing(dropped));

    // A single sound is about this moment and cannot be held back like a loop, so it loads the
    // library and opens the device on the spot.
    int ch = audio.play(tap, 1.0f, false);
    EXPECT_TRUE(library.loaded());
    ASSERT_GE(ch, 0) << audio.error();
    EXPECT_TRUE(audio.playing(ch));
    EXPECT_TRUE(Mix_Playing(kept)) << "the loop starts with the device, on its own channel";
    EXPECT_EQ(Mix_Volume(kept, -1), SdlAudio::mixerVolume(0.25f));
    // Given -1, Mix_Playing counts the channels in use: the loop that was kept and the tap.
    EXPECT_EQ(Mix_Playing(-1), 2) << "a loop stopped while it waited never starts";
    EXPECT_NE(ch, kept);
}

TEST_F(LateMixer, AHeldLoopWhoseClipIsReleasedIsForgotten) {
    MixerLibrary library(wl::sdl::kMixerFile);
    SdlAudio audio(library, SdlAudio::Open::Later);
    AudioClip& bed = clip("bed", 1.0f);
    int ch = audio.play(bed, 1.0f, true);
    ASSERT_GE(ch, 0);
    // The held loop still points at its clip, so releasing the clips has to drop the loop as well,
    // or opening the device would start a sound whose clip was given up.
    audio.releaseClips();
    EXPECT_FALSE(audio.playing(ch));
    // Asking ok() opens the device, the moment a loop that was still held would start.
    ASSERT_TRUE(audio.ok()) << audio.error();
    EXPECT_FALSE(Mix_Playing(ch));
    EXPECT_EQ(bed.data, nullptr);
}

TEST_F(LateMixer, OnceTheLibraryIsInTheDeviceOpensBeforeAnySound) {
    MixerLibrary library(wl::sdl::kMixerFile);
    library.start();
    SdlAudio audio(library, SdlAudio::Open::Later);
    // Waits for the thread to finish, so that openIfLoaded() below finds the library in and the
    // test does not hang on timing.
    ASSERT_NE(library.api(), nullptr) << library.error();  // the load is over
    EXPECT_FALSE(deviceOpen());
    audio.openIfLoaded();
    EXPECT_TRUE(deviceOpen());
}

TEST_F(LateMixer, APauseBeforeTheDeviceOpensHoldsTheSoundsStartedAfterIt) {
    MixerLibrary library(wl::sdl::kMixerFile);
    SdlAudio audio(library, SdlAudio::Open::Later);
    audio.pauseAll(true);  // the window was hidden before any sound
    AudioClip& tone = clip("tone", 1.0f);
    int bed = audio.play(tone, 1.0f, true);
    // The loop before it is only held; this sound opens the device, which starts the loop too.
    // Both have to come up paused.
    int ch = audio.play(tone, 1.0f, false);
    ASSERT_GE(ch, 0) << audio.error();
    EXPECT_TRUE(Mix_Paused(ch));
    EXPECT_TRUE(Mix_Paused(bed));
    audio.pauseAll(false);
    EXPECT_FALSE(Mix_Paused(ch));
}

TEST_F(LateMixer, WithoutTheLibraryItSaysSoOnceAndPlaysOnSilently) {
    MixerLibrary library(kNoSuchMixer);
    library.start();
    std::vector<std::string> told;
    {
        SdlAudio audio(library, SdlAudio::Open::Later, [&](const std::string& line) { told.push_back(line); });
        AudioClip& tone = clip("tone", 0.2f);
        int bed = audio.play(tone, 1.0f, true);
        // The failure is not known to the sound yet, so the loop is held as usual. The single
        // sound in the next line runs into it.
        EXPECT_TRUE(audio.playing(bed));
        EXPECT_EQ(audio.play(tone, 1.0f, false), -1);
        EXPECT_FALSE(audio.playing(bed)) << "a loop that waited for the device is forgotten with it";
        EXPECT_FALSE(audio.load(tone));
        EXPECT_EQ(audio.play(tone, 1.0f, true), -1);
        EXPECT_FALSE(audio.ok());
        EXPECT_EQ(tone.data, nullptr);
        EXPECT_FALSE(audio.playing(0));
        audio.pauseAll(true);
        // Asked to load, play, answer ok() and pause after the failure, it has still reported a
        // single time.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].rfind("no sound: ", 0), 0u) << told[0];
        EXPECT_NE(told[0].find(kNoSuchMixer), std::string::npos) << told[0];
        EXPECT_EQ(audio.error(), told[0]);

        // The silent one does not keep the device from the next.
        SdlAudio next;
        EXPECT_TRUE(next.ok()) << next.error();
    }
    // Checked again after the scope ended: going away adds no second report.
    EXPECT_EQ(told.size(), 1u);
}

TEST(AppSound, TheDeviceOpensOnceTheFirstFrameIsShown) {
    std::string why;
    App app;
    ASSERT_TRUE(app.open(headlessWithSound(), why)) << why;
    // Waits for the shared library to be loaded. Otherwise a closed device might mean a slow load
    // instead of a frame not yet shown.
    ASSERT_NE(wl::sdl::mixerLibrary().api(), nullptr);  // in, so that only the frames decide
    Input input;
    app.pumpEvents(input);
    EXPECT_FALSE(deviceOpen()) << "not before the first picture";
    // The second pump means that a whole turn of the loop lies behind, its picture included.
    // Opening the device may take a while, and this way it does not hold up the first picture.
    app.pumpEvents(input);
    EXPECT_TRUE(deviceOpen());
    EXPECT_TRUE(app.audio().ok());
}

TEST(AppClose, AtExitTheDeviceClosesAndOnlySdlsAudioDriverIsLeftUp) {
    const AppOptions o = headlessWithSound();
    std::string why;
    {
        App app;
        ASSERT_TRUE(app.open(o, why)) << why;
        // ok() opens the device now, without waiting for frames, so there is something to close.
        ASSERT_TRUE(app.audio().ok()) << app.audio().error();
        // Closes the device and the video but leaves SDL's audio subsystem initialised, unlike
        // close() in the second half of this test.
        app.closeAtExit();
        EXPECT_FALSE(app.isOpen());
        EXPECT_FALSE(deviceOpen());
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "left for the end of the process";
    }
    SDL_Quit();  // this process goes on to other tests
    {
        App app;
        ASSERT_TRUE(app.open(o, why)) << why;
        ASSERT_TRUE(app.audio().ok()) << app.audio().error();
        app.close();
        EXPECT_FALSE(deviceOpen());
        // With the everything mask, SDL_WasInit returns the bits of all subsystems still up, so 0
        // means none is left.
        EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u) << "a plain close takes all of SDL down";
    }
}

}  // namespace
