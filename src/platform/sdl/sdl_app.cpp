#include "platform/sdl/sdl_app.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_canvas.h"
#include "platform/sdl/image_lib.h"
#include "platform/sdl/mixer_lib.h"

namespace wl::sdl {

namespace {

// SDL is one per process.
bool g_appOpen = false;

bool onPhone() {
    const char* p = SDL_GetPlatform();
    return std::strcmp(p, "Android") == 0 || std::strcmp(p, "iOS") == 0;
}

// With no display SDL quietly picks a driver that shows nothing; a window there is no window,
// unless someone asked for exactly that driver.
bool realDisplay(std::string& why) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) {
        why = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return true;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && SDL_strcasestr(asked, driver)) return true;
    why = std::string("cannot open a window: no display (SDL found only its \"") + driver + "\" video driver)";
    return false;
}

// Where rasterised sprites are kept between runs: the user's cache folder, which may be cleared
// at any time. Empty where there is none (or in a browser, whose storage is the page's).
std::string rasterCacheDir() {
#ifdef __EMSCRIPTEN__
    return {};
#else
    if (std::strcmp(SDL_GetPlatform(), "Linux") == 0) {
        const char* xdg = SDL_getenv("XDG_CACHE_HOME");
        const char* home = SDL_getenv("HOME");
        if (xdg && *xdg) return std::string(xdg) + "/woodland/rasters";
        if (home && *home) return std::string(home) + "/.cache/woodland/rasters";
        return {};
    }
    std::string data = App::dataPath();
    return data.empty() ? std::string() : data + "rasters";
#endif
}

}  // namespace

Vec2 windowToPixels(float x, float y, int windowW, int windowH, int pixelW, int pixelH) {
    float sx = windowW > 0 ? float(pixelW) / float(windowW) : 1.0f;
    float sy = windowH > 0 ? float(pixelH) / float(windowH) : 1.0f;
    return {x * sx, float(pixelH) - y * sy};
}

Vec2 touchToPixels(float x, float y, int pixelW, int pixelH) {
    return {x * float(pixelW), float(pixelH) - y * float(pixelH)};
}

App::App() = default;

App::~App() { close(); }

bool App::open(const AppOptions& options, std::string& why) {
    if (g_appOpen) {
        why = "SDL is already open in this program";
        return false;
    }
    if (options.width <= 0 || options.height <= 0) {
        why = "the picture needs a positive size, not " + std::to_string(options.width) + "x" +
              std::to_string(options.height);
        return false;
    }
    // While SDL starts and the window opens. Headless, SDL_image is loaded only if something is
    // drawn, which only a screenshot does.
    if (!options.headless) imageLibrary().start();
    if (options.audio) mixerLibrary().start();
    headless_ = options.headless;
    if (headless_) {
        // Override whatever the environment asks for: headless must never touch a display or speaker.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    }
    // Without this the back button closes the app: a child must not leave by accident.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
    // SIGINT and SIGTERM are the program's own: SDL would turn them into a quit event, which a
    // headless run never reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A real mouse must not also arrive as a finger: one press, one pointer event.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");

    // On a Linux desktop with no display at all, say so before SDL's own probes print to the terminal.
    if (!headless_ && std::strcmp(SDL_GetPlatform(), "Linux") == 0 && !SDL_getenv("SDL_VIDEODRIVER") &&
        !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
        why = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        why = std::string(headless_ ? "cannot start SDL: " : "cannot open a window (no display?): ") + SDL_GetError();
        SDL_Quit();
        return false;
    }
    sdlStarted_ = true;
    g_appOpen = true;
    if (!headless_ && !realDisplay(why)) {
        close();
        return false;
    }
    if (headless_) {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, options.width, options.height, 32, SDL_PIXELFORMAT_RGBA32);
        if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
        if (!renderer_) {
            why = std::string("cannot make the off-screen picture: ") + SDL_GetError();
            close();
            return false;
        }
        vsync_ = false;
    } else {
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (onPhone()) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        int w = std::max(options.width, options.height), h = std::min(options.width, options.height);
        // The window is made for OpenGL from the start: a GL renderer given any other window
        // destroys it and makes it again, which costs the start a second window.
        window_ = SDL_CreateWindow("Woodland", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags | SDL_WINDOW_OPENGL);
        Uint32 vs = options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
        if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | vs);
        if (!renderer_) {
            // No OpenGL here: a plain window, drawn in software.
            if (window_) SDL_DestroyWindow(window_);
            window_ = SDL_CreateWindow("Woodland", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
            if (!window_) {
                why = std::string("cannot open a window: ") + SDL_GetError();
                close();
                return false;
            }
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | vs);
        }
        if (!renderer_) {
            why = std::string("cannot draw in the window: ") + SDL_GetError();
            close();
            return false;
        }
        SDL_RendererInfo info;
        vsync_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    }
    canvas_ = std::make_unique<SdlCanvas>(renderer_, !headless_);
    // Headless pictures are made afresh each run and leave nothing behind.
    if (!headless_) canvas_->setRasterCache(rasterCacheDir());
    // No sound is no reason not to play: the mixer then stays silent.
    if (options.audio) {
        audio_ = std::make_unique<SdlAudio>(mixerLibrary(), SdlAudio::Open::Later, [](const std::string& line) {
            std::fprintf(stderr, "woodland: %s; playing on silently\n", line.c_str());
        });
    }
    nextFrame_ = 0;
    pumps_ = 0;
    fingerDown_ = mouseDown_ = background_ = hidden_ = false;
    told_ = {};
    return true;
}

void App::close() { close(SdlAudio::Driver::Quit); }

void App::closeAtExit() { close(SdlAudio::Driver::LeftToExit); }

void App::close(SdlAudio::Driver audioDriver) {
    if (audio_) audio_->close(audioDriver);
    audio_.reset();
    canvas_.reset();  // its textures belong to the renderer
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (surface_) SDL_FreeSurface(surface_);
    surface_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (sdlStarted_) {
        // SDL_Quit would take the audio driver down with the rest.
        if (audioDriver == SdlAudio::Driver::LeftToExit && SDL_WasInit(SDL_INIT_AUDIO)) {
            SDL_QuitSubSystem(SDL_WasInit(SDL_INIT_EVERYTHING) & ~Uint32(SDL_INIT_AUDIO));
        } else {
            SDL_Quit();
        }
        sdlStarted_ = false;
        g_appOpen = false;
    }
}

std::string App::rendererName() const {
    SDL_RendererInfo info;
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name) return {};
    return info.name;
}

void App::drawableSize(int& w, int& h) const {
    w = h = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
}

float App::pixelsPerPoint() const {
    int pw = 0, ph = 0;
    drawableSize(pw, ph);
    int ww = 0, wh = 0;
    if (window_) SDL_GetWindowSize(window_, &ww, &wh);
    return ww > 0 && pw > 0 ? float(pw) / float(ww) : 1.0f;
}

App::ToldScreen App::screenNow() const {
    ToldScreen s;
    drawableSize(s.pixelW, s.pixelH);
    s.windowW = s.pixelW;
    s.windowH = s.pixelH;
    if (window_) SDL_GetWindowSize(window_, &s.windowW, &s.windowH);
    return s;
}

void App::pointerFromWindow(RawPointer::Kind kind, float x, float y, Input& input) {
    const ToldScreen& s = told_;
    // Beyond the window while the button is held, SDL goes on reporting the mouse; the input
    // keeps it to the screen's edge.
    lastPointer_ = windowToPixels(x, y, s.windowW, s.windowH, s.pixelW, s.pixelH);
    input.queuePointer({kind, lastPointer_});
}

void App::silenceWhenAway() {
    if (audio_) audio_->pauseAll(background_ || hidden_);
}

PumpResult App::pumpEvents(Input& input) {
    // From the second frame on: the first picture goes up before the sound device is asked for.
    if (audio_ && pumps_++ > 0) audio_->openIfLoaded();
    PumpResult result;
    result.background = background_;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e, input, result);
    // A change of pixel density alone (the page zoomed, the window moved to another screen)
    // may come with no size event.
    ToldScreen now = screenNow();
    if (now.pixelW != told_.pixelW || now.pixelH != told_.pixelH) {
        told_ = now;
        result.resized = true;
        result.width = now.pixelW;
        result.height = now.pixelH;
        if (onResize) onResize(now.pixelW, now.pixelH);
    }
    return result;
}

void App::handleEvent(const SDL_Event& e, Input& input, PumpResult& result) {
    if (told_.pixelW <= 0 || told_.pixelH <= 0) told_ = screenNow();
    switch (e.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            result.quit = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                result.quit = true;
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // The size it tells, in the pixels of the screen as it is now; an event that does
                // not say is taken as the size now.
                ToldScreen now = screenNow();
                told_ = now;
                if (e.window.data1 > 0 && e.window.data2 > 0 && (e.window.data1 != now.windowW || e.window.data2 != now.windowH)) {
                    told_.windowW = e.window.data1;
                    told_.windowH = e.window.data2;
                    told_.pixelW = int(std::lround(double(e.window.data1) * now.pixelW / std::max(now.windowW, 1)));
                    told_.pixelH = int(std::lround(double(e.window.data2) * now.pixelH / std::max(now.windowH, 1)));
                }
                result.resized = true;
                result.width = told_.pixelW;
                result.height = told_.pixelH;
                if (onResize) onResize(result.width, result.height);
            } else if (e.window.event == SDL_WINDOWEVENT_HIDDEN || e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                // Nobody is looking: loops such as the rain must not go on sounding. (In the
                // browser a hidden page arrives here too.)
                hidden_ = true;
                silenceWhenAway();
            } else if (e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED) {
                hidden_ = false;
                silenceWhenAway();
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND:
            if (!background_) {
                background_ = true;
                silenceWhenAway();
                // A finger held as the app leaves never sends its up: let go of it here.
                if (fingerDown_ || mouseDown_) input.queuePointer({RawPointer::Up, lastPointer_});
                fingerDown_ = mouseDown_ = false;
            }
            result.background = true;
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            if (background_) {
                background_ = false;
                silenceWhenAway();
            }
            result.background = false;
            break;
        case SDL_RENDER_DEVICE_RESET:
            // The textures died with the device; they are rasterised again when next drawn.
            if (canvas_) canvas_->releaseTextures();
            break;

        // Touch arrives as fingers and again as a synthesised mouse: only the fingers count.
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || fingerDown_) break;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            if (!down && !mouseDown_) break;
            mouseDown_ = down;
            pointerFromWindow(down ? RawPointer::Down : RawPointer::Up, float(e.button.x), float(e.button.y), input);
            break;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || fingerDown_) break;
            pointerFromWindow(RawPointer::Move, float(e.motion.x), float(e.motion.y), input);
            break;

        // Multi-touch is off: the first finger down is the pointer until it lifts.
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            RawPointer::Kind kind = RawPointer::Move;
            if (e.type == SDL_FINGERDOWN) {
                if (fingerDown_ || mouseDown_) break;
                fingerDown_ = true;
                finger_ = e.tfinger.fingerId;
                kind = RawPointer::Down;
            } else {
                if (!fingerDown_ || e.tfinger.fingerId != finger_) break;
                if (e.type == SDL_FINGERUP) {
                    fingerDown_ = false;
                    kind = RawPointer::Up;
                }
            }
            lastPointer_ = touchToPixels(e.tfinger.x, e.tfinger.y, told_.pixelW, told_.pixelH);
            input.queuePointer({kind, lastPointer_});
            break;
        }

        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // The back button is swallowed on purpose (see the hint in open()).
            if (e.key.keysym.scancode == SDL_SCANCODE_D && !e.key.repeat) input.queueKey('D', e.type == SDL_KEYDOWN);
            break;
        default:
            break;
    }
}

bool App::setVSync(bool on) {
    if (!renderer_ || headless_) return false;
    if (SDL_RenderSetVSync(renderer_, on ? 1 : 0) != 0) return false;
    vsync_ = on;
    return true;
}

bool App::resizeHeadless(int width, int height, std::string& why) {
    if (!headless_ || !renderer_) {
        why = "only a headless picture can be resized";
        return false;
    }
    if (width <= 0 || height <= 0) {
        why = "the picture needs a positive size";
        return false;
    }
    canvas_.reset();
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    SDL_FreeSurface(surface_);
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
        why = std::string("cannot make the off-screen picture: ") + SDL_GetError();
        return false;
    }
    canvas_ = std::make_unique<SdlCanvas>(renderer_, false);
    told_ = {};
    return true;
}

double App::frameSeconds() {
    uint64_t now = SDL_GetPerformanceCounter();
    double dt = lastFrame_ == 0 ? 1.0 / 60.0 : double(now - lastFrame_) / double(SDL_GetPerformanceFrequency());
    lastFrame_ = now;
    return std::clamp(dt, 0.0, 0.1);
}

void App::waitForNextFrame(int capFps) {
    if (capFps <= 0) {
        nextFrame_ = 0;
        return;
    }
    const uint64_t freq = SDL_GetPerformanceFrequency();
    const uint64_t period = freq / uint64_t(capFps);
    uint64_t now = SDL_GetPerformanceCounter();
    // The first frame, or more than a frame late: start the cadence afresh rather than rush.
    if (nextFrame_ == 0 || now > nextFrame_ + period) {
        nextFrame_ = now + period;
        return;
    }
    while (now < nextFrame_) {
        uint64_t ms = (nextFrame_ - now) * 1000 / freq;
        if (ms == 0) break;  // under a millisecond early: not worth spinning a phone's battery for
        SDL_Delay(Uint32(ms));
        now = SDL_GetPerformanceCounter();
    }
    nextFrame_ += period;
}

std::string App::dataPath() {
    char* p = SDL_GetPrefPath("woodland", "woodland");
    if (!p) return {};
    std::string s(p);
    SDL_free(p);
    return s;
}

std::string App::systemLanguage() {
    std::string lang;
    if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
        if (locales[0].language) lang = locales[0].language;
        SDL_free(locales);
    }
    for (char& c : lang) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lang.empty() ? "en" : lang;
}

std::string App::assetsPath() {
    char* base = SDL_GetBasePath();
    if (!base) return "assets";
    std::string s(base);
    SDL_free(base);
    return s + "assets";
}

}  // namespace wl::sdl
