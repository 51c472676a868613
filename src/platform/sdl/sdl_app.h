#pragma once
// The toy's hold on the machine: SDL started in a window (play) or on an off-screen picture
// (tests, screenshots), the event pump that turns mouse and touch into the one pointer, the frame
// clock, and where the user's data and the installed assets live.
// SDL's own headers stay inside this folder: callers see only forward declarations.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/input.h"
#include "platform/math.h"
#include "platform/sdl/sdl_audio.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
union SDL_Event;

namespace wl::sdl {

class SdlCanvas;

struct AppOptions {
    bool headless = false;  // no window: draw onto an off-screen picture, dummy audio
    int width = 1280;       // the window's size, or the picture's size when headless
    int height = 720;
    bool vsync = true;
    bool audio = true;      // open the mixer (it stays silent when there is no sound device)
};

// What one pump of the event queue saw.
struct PumpResult {
    bool quit = false;
    bool resized = false;    // the drawable size changed: width and height hold the new one
    int width = 0, height = 0;
    bool background = false;  // the app is in the background now (phones): draw nothing
};

class App {
public:
    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Starts SDL with a window, or headless. False with a one-line reason (SDL's own words)
    // when it cannot, e.g. no display: the caller prints it and may fall back to headless.
    // One App is open at a time.
    bool open(const AppOptions& options, std::string& why);
    void close();
    // As close(), as the last thing before the process ends: the sound device is closed, but
    // SDL's audio driver is left for the exit to take down (see SdlAudio::Driver::LeftToExit).
    void closeAtExit();
    bool isOpen() const { return renderer_ != nullptr; }
    bool headless() const { return headless_; }

    // While open. Whatever was drawn must outlive the canvas, or be released from it first
    // (canvas().releaseTextures(resources)); the same for clips and audio().releaseClips().
    SdlCanvas& canvas() { return *canvas_; }
    SdlAudio& audio() { return *audio_; }  // only when opened with options.audio
    bool hasAudio() const { return audio_ != nullptr; }
    SDL_Renderer* renderer() const { return renderer_; }
    SDL_Window* window() const { return window_; }  // null headless
    std::string rendererName() const;               // "opengl", "software", ...
    // Drawable pixels to a window coordinate (a CSS pixel in a browser): 2 on a doubled screen,
    // 1 headless.
    float pixelsPerPoint() const;

    // Drains SDL's queue: pointer and key events go to input, the rest is reported.
    PumpResult pumpEvents(Input& input);
    // Called at a size change, between the pointer events before it and those after it.
    std::function<void(int, int)> onResize;
    // One event, as pumpEvents handles it.
    void handleEvent(const SDL_Event& e, Input& input, PumpResult& result);

    // Headless only: a new off-screen picture of this size (a replayed turn of the device).
    // The canvas is made anew, so callers must not keep a reference to the old one.
    bool resizeHeadless(int width, int height, std::string& why);
    // Seconds since the last call (the first call: one frame at 60 per second), at most 0.1 so a
    // stall does not make the woodland jump.
    double frameSeconds();

    // Vsync on or off while running; false (and unchanged) when the renderer cannot.
    bool setVSync(bool on);
    bool vsync() const { return vsync_; }
    // Sleeps away what is left of this frame at capFps (0 or less: no cap) and starts the next.
    void waitForNextFrame(int capFps);

    // The per-user folder for saved state, ending in a separator; empty if there is none.
    static std::string dataPath();
    // The user's first preferred language as a lower-case code ("ja", "de"); "en" if unknown.
    static std::string systemLanguage();
    // The assets installed next to the program (the build copies them there).
    static std::string assetsPath();

private:
    void close(SdlAudio::Driver audioDriver);
    void pointerFromWindow(RawPointer::Kind kind, float x, float y, Input& input);
    void drawableSize(int& w, int& h) const;
    // The screen as the events handled so far have told it. A browser changes the canvas's size
    // at once, before the pointer events that came on the old size are handled: each of those
    // is measured on the size it came on, and the scene moves it with the change that follows.
    struct ToldScreen {
        int windowW = 0, windowH = 0, pixelW = 0, pixelH = 0;
    };
    ToldScreen screenNow() const;
    // Sound pauses while the app is in the background or its window is hidden or minimised.
    void silenceWhenAway();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // headless picture
    std::unique_ptr<SdlCanvas> canvas_;
    std::unique_ptr<SdlAudio> audio_;
    bool headless_ = false;
    bool vsync_ = false;
    bool sdlStarted_ = false;
    bool background_ = false;
    bool hidden_ = false;  // the window is hidden or minimised
    // The finger that is the pointer while it is down (others are ignored), or none.
    bool fingerDown_ = false;
    int64_t finger_ = 0;
    bool mouseDown_ = false;
    Vec2 lastPointer_{0, 0};  // pixels, origin bottom left
    ToldScreen told_;
    uint64_t nextFrame_ = 0;  // performance counter at which the next frame may start
    uint64_t pumps_ = 0;      // of the event queue since opening
    uint64_t lastFrame_ = 0;  // performance counter at the last frameSeconds()
};

// A window position (origin top left, window coordinates) in drawable pixels with the origin
// bottom left: high-DPI screens have more pixels than window coordinates.
Vec2 windowToPixels(float x, float y, int windowW, int windowH, int pixelW, int pixelH);
// A touch's 0..1 position (origin top left) to drawable pixels (origin bottom left).
Vec2 touchToPixels(float x, float y, int pixelW, int pixelH);

}  // namespace wl::sdl
