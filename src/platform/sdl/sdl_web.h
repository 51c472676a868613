#pragma once
// The browser's side of the platform, in WebAssembly builds only: the frame loop that the page's
// animation frames drive, sound that follows the page out of sight and back, and the few calls
// the page (and its test) may make into the toy.
#include <functional>
#include <string>

namespace wl::sdl::web {

// What the page may ask of the running toy. Each is optional.
struct Hooks {
    std::function<std::string()> dump;   // the scene as JSON (the runner's dump format)
    std::function<std::string()> store;  // the persistent store's values as a JSON object
    std::function<std::string()> audio;  // the sound device: {"open": bool, "error": last failure}
    std::function<void(bool)> hidden;    // the page went out of sight (true) or came back
};

// Replaces the hooks; the calls below answer with an empty object until set.
void setHooks(Hooks hooks);

// Calls frame() once per animation frame of the page, at most capFps() times a second (0 or less:
// every animation frame), until it returns false; then cancels the loop and calls done(). Never
// returns: the browser owns the loop from here on, and main()'s locals stay alive for it.
[[noreturn]] void runFrames(std::function<bool()> frame, std::function<int()> capFps, std::function<void()> done);

}  // namespace wl::sdl::web
