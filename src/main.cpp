// The woodland toy: parses the command line, loads the scene and runs the frame loop, in a
// window where there is a display, headless for tests, demos and bug reports.
#include <csignal>
#include <cstdio>
#include <string>

#include "app/behaviours.h"
#include "app/saved_state.h"
#include "platform/audio.h"
#include "platform/content/load.h"
#include "platform/prefab.h"
#include "platform/registry.h"
#include "platform/excerpt.h"
#include "platform/render.h"
#include "platform/resources.h"
#include "platform/runner.h"
#include "platform/scene.h"
#include "platform/sdl/link_opener.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_canvas.h"
#include "platform/store.h"
#ifdef __EMSCRIPTEN__
#include <nlohmann/json.hpp>

#include "platform/sdl/sdl_web.h"
#endif

using namespace wl;

namespace {

constexpr int kDemoFrames = 600;  // ten seconds of the woodland when there is no screen
constexpr const char* kDemoPicture = "woodland-demo.png";

int fail(const std::string& line) {
    // Whatever the line echoes, it stays one printable line.
    std::fprintf(stderr, "woodland: %s\n", excerpt(line, 1000).c_str());
    return 2;
}

// SIGINT or SIGTERM ends the run after the frame in progress, the way closing the window does; a
// second one ends it at once. Caught from the first thing main does, so that one arriving while
// SDL starts or the scene loads ends the run before its first frame.
volatile std::sig_atomic_t stopSignal = 0;

void catchStopSignals() {
#ifndef __EMSCRIPTEN__
    struct sigaction sa {};
    sa.sa_handler = [](int sig) { stopSignal = sig; };
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
#endif
}

bool readText(const std::string& file, std::string& out) { return readWholeFile(file, out) == FileRead::Read; }

bool writeText(const std::string& file, const std::string& text) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    catchStopSignals();
    Options opt;
    try {
        opt = parseOptions(argc, argv);
    } catch (const UsageError& e) {
        return fail(e.what());
    }
    if (opt.help) {
        std::printf("%s\n", usage().c_str());
        return 0;
    }

    std::vector<ReplayEvent> replay;
    if (!opt.replay.empty()) {
        std::string text;
        if (!readText(opt.replay, text)) return fail(opt.replay + ": cannot be read");
        try {
            replay = parseReplay(text, opt.replay);
        } catch (const UsageError& e) {
            return fail(e.what());
        }
    }

    // Declared before the app so that it outlives the canvas and the mixer, which clear its slots.
    Resources resources(opt.assets.empty() ? sdl::App::assetsPath() : opt.assets);
    sdl::App app;
    std::string why;
    // A headless run plays to nobody: the mixer's device is not opened (closing it costs a whole
    // sound buffer's wait), and the sound log, kept above the device, lists every effect as before.
    sdl::AppOptions appOptions{opt.headless, opt.width, opt.height, true, !opt.headless};
    if (!app.open(appOptions, why)) {
        if (opt.headless) return fail("cannot start headless: " + why);
        // No screen here: say so, and leave a picture of the woodland instead.
        std::fprintf(stderr, "woodland: %s; writing a headless demo render to %s\n", why.c_str(),
                     opt.screenshot.empty() ? kDemoPicture : opt.screenshot.c_str());
        opt.headless = true;
        if (opt.frames <= 0) opt.frames = kDemoFrames;
        if (opt.screenshot.empty()) opt.screenshot = kDemoPicture;
        appOptions.headless = true;
        appOptions.audio = false;
        if (!app.open(appOptions, why)) return fail("cannot start headless either: " + why);
    }

    SilentAudio silent;
    AudioBackend& backend = app.hasAudio() ? static_cast<AudioBackend&>(app.audio()) : silent;
    Audio audio(backend);
    std::string storeFile = opt.store;
    if (storeFile.empty()) {
        std::string dir = sdl::App::dataPath();
        storeFile = dir.empty() ? Store::defaultFile() : dir + "store.json";
    }
    Store store(storeFile, kSavedState);
    // A failed save costs only what it would have kept: it is told, and play goes on.
    store.onFailure = [](const std::string& line) { fail(line); };
    int status = 0;
    sdl::LinkOpener links;
    {
        Scene scene(resources, audio, store, opt.seed);
        audio.setFrameSource([&] { return scene.frameCount(); }, [&] { return scene.time(); });
        scene.system().language = opt.lang.empty() ? sdl::App::systemLanguage() : opt.lang;
        // A headless run (a test, a replay, a render) never starts another program: it only says
        // what it would have opened.
        scene.system().openUrl = [&links, headless = opt.headless](const std::string& url) {
            if (headless) {
                std::fprintf(stderr, "woodland: headless, so not opening %s\n", url.c_str());
                return;
            }
            std::string reason;
            if (!links.open(url, reason)) std::fprintf(stderr, "woodland: %s\n", reason.c_str());
        };
        scene.camera().setScreenSize(app.canvas().width(), app.canvas().height());
        scene.camera().setPixelsPerPoint(app.pixelsPerPoint());
        // In the order the events came, so pointer events on each side of it are measured right.
        // A window moved to a screen of another density changes size too.
        app.onResize = [&](int w, int h) {
            scene.camera().setPixelsPerPoint(app.pixelsPerPoint());
            scene.resizeScreen(w, h);
        };

        BehaviourRegistry registry;
        registerBehaviours(registry);
        try {
            loadScene(scene, registry);
        } catch (const ContentError& e) {
            app.canvas().releaseTextures(resources);
            return fail(e.what());
        }

        size_t nextEvent = 0;
        DrawStats drawn;
        bool vsync = app.vsync();
        int i = 0;
        int early = -1;  // a failure that ends the program at once, as it stands
        // One frame of the loop; false once the loop is over.
        auto frame = [&]() -> bool {
            if (opt.frames != 0 && i >= opt.frames) return false;
            if (stopSignal) return false;
            double dt = opt.dt;
            if (opt.headless) {
                auto resize = [&](int w, int h) {
                    if (!app.resizeHeadless(w, h, why)) return false;
                    scene.resizeScreen(app.canvas().width(), app.canvas().height());
                    return true;
                };
                if (!applyReplay(replay, nextEvent, scene.frameCount() + 1, scene.input(), scene.camera(), resize)) {
                    early = fail(why);
                    return false;
                }
            } else {
                sdl::PumpResult r = app.pumpEvents(scene.input());
                links.reapEnded();
                if (r.quit) return false;
                if (r.resized) scene.resizeScreen(r.width, r.height);
                // A window follows its own size: a replayed resize there changes nothing.
                applyReplay(replay, nextEvent, scene.frameCount() + 1, scene.input(), scene.camera(),
                            [](int, int) { return true; });
                if (!opt.dtGiven) dt = app.frameSeconds();
#ifndef __EMSCRIPTEN__
                // In a browser the page's animation frames are the vsync; turning it off there
                // would hand the loop to a timer.
                if (scene.system().vsync != vsync) vsync = app.setVSync(scene.system().vsync) ? scene.system().vsync : vsync;
#endif
            }
            scene.frame(dt);
            bool last = opt.frames != 0 && i + 1 == opt.frames;
            // A dump says what the last frame fills, so that frame is drawn for it too.
            if (!opt.headless || (last && (!opt.screenshot.empty() || !opt.dump.empty()))) {
                drawn = drawScene(scene, app.canvas());
                if (last && !opt.screenshot.empty() && !app.canvas().screenshot(opt.screenshot, why)) {
                    status = fail(opt.screenshot + ": " + why);
                }
            }
#ifndef __EMSCRIPTEN__
            if (!opt.headless) app.waitForNextFrame(scene.system().frameCap);
#endif
            ++i;
            return true;
        };
#ifdef __EMSCRIPTEN__
        (void)vsync;
        if (!opt.headless) {
            // The page drives the frames and must never be blocked; it may look at the scene
            // and the store, and tells when it goes out of sight.
            sdl::web::Hooks hooks;
            hooks.dump = [&] { return dumpScene(scene, &registry); };
            hooks.store = [&] { return nlohmann::json(store.values()).dump(); };
            hooks.audio = [&] {
                bool open = app.hasAudio() && app.audio().ok();
                std::string error = app.hasAudio() ? app.audio().error() : "no sound device";
                return nlohmann::json{{"open", open}, {"error", error}}.dump();
            };
            hooks.hidden = [&](bool hidden) {
                if (app.hasAudio()) app.audio().pauseAll(hidden);
            };
            sdl::web::setHooks(std::move(hooks));
            sdl::web::runFrames(frame, [&] { return scene.system().frameCap; }, [&] {
                // The page is closing: keep what changed without a flush (an erase by the D key).
                if (store.dirty()) store.flush();
            });
        }
#endif
        while (frame()) {
        }
        if (early >= 0) return early;

        if (!opt.dump.empty() && !writeText(opt.dump, dumpScene(scene, &registry, &drawn.fill))) status = fail(opt.dump + ": cannot be written");
        if (!opt.soundLog.empty() && !writeText(opt.soundLog, soundLog(scene))) status = fail(opt.soundLog + ": cannot be written");
        app.canvas().releaseTextures(resources);
        if (app.hasAudio()) app.audio().releaseClips(resources);
    }
    app.closeAtExit();
    // What changed without a flush (an erase by the D key) is kept when the toy closes.
    if (store.dirty() && !store.flush()) status = 2;
    if (stopSignal) return 128 + int(stopSignal);
    return status;
}
