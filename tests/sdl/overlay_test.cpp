// The black of a season change, drawn as the program draws it: the shipped overlay stretched over
// the whole screen covers every pixel at full opacity, whatever the screen's shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/audio.h"
#include "platform/render.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sdl/sdl_canvas.h"
#include "platform/store.h"

namespace wl {
namespace {

struct Shape { int w, h; };

// A scene of the shipped sprites, drawn headless on a white background: any gap shows.
class OnAWhiteScreen : public ::testing::Test {
protected:
    void SetUp() override {
        sdl::AppOptions options;
        options.headless = true;
        options.audio = false;
        ASSERT_TRUE(app.open(options, why)) << why;
        scene.camera().background = {1, 1, 1, 1};
    }
    void TearDown() override {
        app.canvas().releaseTextures(res);
        app.close();
    }
    // The scene drawn at the shape, its pixels read back.
    void drawAt(Shape shape, std::vector<uint8_t>& rgba, int& w, int& h) {
        ASSERT_TRUE(app.resizeHeadless(shape.w, shape.h, why)) << why;
        scene.camera().setScreenSize(app.canvas().width(), app.canvas().height());
        drawScene(scene, app.canvas());
        ASSERT_TRUE(app.canvas().readPixels(rgba, w, h, why)) << why;
    }
    sdl::App app;
    std::string why;
    Resources res{WOODLAND_ASSETS_SOURCE};
    SilentAudio silent;
    Audio audio{silent};
    Store store;
    Scene scene{res, audio, store};
};

TEST_F(OnAWhiteScreen, TheShippedBlackCoversEveryPixelOfEveryScreen) {
    Object& black = scene.create("black");
    Sprite& s = black.addSprite();
    s.asset = res.sprite("sprite/overlay");
    ASSERT_NE(s.asset, nullptr) << res.error();
    s.fillScreen = true;
    s.color = {0, 0, 0, 1};
    for (Shape shape : {Shape{1280, 720}, Shape{2400, 1080}, Shape{844, 390}, Shape{390, 844}, Shape{3840, 1080}}) {
        SCOPED_TRACE(std::to_string(shape.w) + "x" + std::to_string(shape.h));
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        drawAt(shape, rgba, w, h);
        if (HasFatalFailure()) return;
        long lit = 0;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0;
        EXPECT_EQ(lit, 0) << "pixels the black leaves showing, of " << long(w) * h;
    }
}

// A screen wider than the woodland shows it whole in its middle and black beside it: nothing
// placed beyond the woodland's ends shows, not even the background.
TEST_F(OnAWhiteScreen, AScreenWiderThanTheWoodlandIsBlackBesideItsWidestPicture) {
    Object& beyond = scene.create("beyond");  // a wide white picture across the woodland's end
    Sprite& s = beyond.addSprite();
    s.asset = res.sprite("sprite/overlay");
    ASSERT_NE(s.asset, nullptr) << res.error();
    beyond.setPosition({30, 0, 0});
    beyond.setLocalScale({20, 5, 1});
    for (Shape shape : {Shape{6702, 713}, Shape{3840, 1080}, Shape{1280, 720}}) {
        SCOPED_TRACE(std::to_string(shape.w) + "x" + std::to_string(shape.h));
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        drawAt(shape, rgba, w, h);
        if (HasFatalFailure()) return;
        const int pictureW = std::min(w, int(std::lround(float(h) * Camera::kWidestAspect)) + 1);
        const int left = (w - pictureW) / 2;
        long lit = 0, unlit = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
                const bool black = (p[0] | p[1] | p[2]) == 0;
                const bool beside = x < left - 1 || x > left + pictureW;  // a pixel's slack at each edge
                const bool inside = x > left + 1 && x < left + pictureW - 2;
                lit += beside && !black;
                unlit += inside && black;
            }
        EXPECT_EQ(lit, 0) << "pixels beside the picture that are not black";
        EXPECT_EQ(unlit, 0) << "black pixels inside the picture";
    }
}

}  // namespace
}  // namespace wl
