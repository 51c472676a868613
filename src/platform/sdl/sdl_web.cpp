#include "platform/sdl/sdl_web.h"

#include "platform/sdl/sdl_audio.h"

#include <SDL_hints.h>
#include <emscripten.h>

#include <string>
#include <utility>

namespace wl::sdl::web {

namespace {

// The web build ships its sounds as ADPCM WAVs whose last block is padded out; the fact chunk
// holds the true length, and SDL goes by it only when asked. Set before anything is loaded.
const bool g_exactWavLength = SDL_SetHint(SDL_HINT_WAVE_FACT_CHUNK, "truncate");

// The page starts the toy with only the sounds' headers and writes the whole files in after
// the first frame (woodland_sounds_arrived).
const bool g_soundsPending = (SdlAudio::setFilesPending(true), true);

Hooks g_hooks;
std::string g_answer;  // the last string handed to the page, alive until the next call

struct Loop {
    std::function<bool()> frame;
    std::function<int()> capFps;
    std::function<void()> done;
    double lastMs = -1;
    bool shown = false;
};
Loop g_loop;

// The page takes its loading picture away when told that a frame is on the screen.
EM_JS(void, wl_web_first_frame, (), {
    if (Module['onFirstFrame']) Module['onFirstFrame']();
});

// Tells the page that the trap it is about to see out of main() means the loop runs.
EM_JS(void, wl_web_loop_started, (), {
    Module['woodlandLoopStarted'] = true;
});

// A rate above the cap is thinned out to every second (third...) animation frame; a frame that
// comes a little early still runs, as animation frame times wobble.
bool frameDue(double nowMs, double lastMs, int capFps) {
    if (capFps <= 0 || lastMs < 0) return true;
    return nowMs - lastMs >= 0.75 * 1000.0 / capFps;
}

void tick() {
    double now = emscripten_get_now();
    if (!frameDue(now, g_loop.lastMs, g_loop.capFps ? g_loop.capFps() : 0)) return;
    g_loop.lastMs = now;
    if (g_loop.frame()) {
        if (!g_loop.shown) wl_web_first_frame();
        g_loop.shown = true;
        return;
    }
    emscripten_cancel_main_loop();
    if (g_loop.done) g_loop.done();
}

const char* answer(const std::function<std::string()>& f) {
    g_answer = f ? f() : std::string("{}");
    return g_answer.c_str();
}

}  // namespace

void setHooks(Hooks hooks) { g_hooks = std::move(hooks); }

void runFrames(std::function<bool()> frame, std::function<int()> capFps, std::function<void()> done) {
    g_loop = Loop{std::move(frame), std::move(capFps), std::move(done)};
    // 0: on the page's animation frames.
    emscripten_set_main_loop(tick, 0, false);
    // main() must go no further and keep its stack, for the frames use its locals. Emscripten's
    // way, a JavaScript exception thrown through main(), would run main()'s destructors on the
    // way out now that the program uses WebAssembly's own exceptions, which catch everything;
    // a trap is the one thing no handler in the program catches, so it leaves main()'s frames
    // as they are. The page expects it once told.
    wl_web_loop_started();
    __builtin_trap();
}

}  // namespace wl::sdl::web

// The page's way in (exported to JavaScript by the web build).
extern "C" {

EMSCRIPTEN_KEEPALIVE const char* woodland_dump() { return wl::sdl::web::answer(wl::sdl::web::g_hooks.dump); }

EMSCRIPTEN_KEEPALIVE const char* woodland_store() { return wl::sdl::web::answer(wl::sdl::web::g_hooks.store); }

EMSCRIPTEN_KEEPALIVE const char* woodland_audio() { return wl::sdl::web::answer(wl::sdl::web::g_hooks.audio); }

EMSCRIPTEN_KEEPALIVE void woodland_sounds_arrived() { wl::sdl::SdlAudio::setFilesPending(false); }

// The page owns the sound's context (it starts it on a gesture and suspends it while hidden) and
// tells the toy when it goes out of sight, so that the mixer falls silent with it.
EMSCRIPTEN_KEEPALIVE void woodland_page_hidden(int hidden) {
    if (wl::sdl::web::g_hooks.hidden) wl::sdl::web::g_hooks.hidden(hidden != 0);
}

}
