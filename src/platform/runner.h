#pragma once
// The pieces of the program that do not need a screen: the command line, replays, the scene dump
// and the sound log. main.cpp puts them together with the SDL backend.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace wl {

class Scene;
class Input;
class Camera;
class BehaviourRegistry;
struct Fill;

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    bool headless = false;
    int frames = 0;              // headless: how many frames; window: 0 runs until closed
    double dt = 1.0 / 60.0;
    bool dtGiven = false;
    int width = 1280, height = 720;
    uint64_t seed = 1;
    std::string store, assets, lang, replay, dump, screenshot, soundLog;
    bool help = false;  // --help: print the usage and stop
};

// Throws UsageError with one line that names the option and what is wrong.
Options parseOptions(int argc, const char* const* argv);
std::string usage();

struct ReplayEvent {
    enum Kind { Down, Move, Up, Key, Resize } kind;
    uint64_t frame;
    float x = 0, y = 0;  // viewport units for the pointer; pixels for resize
    char key = 0;
    bool down = false;
};

// One event a line: "FRAME down X Y", "FRAME move X Y", "FRAME up X Y", "FRAME key D down|up",
// "FRAME resize W H"; '#' starts a comment. Throws UsageError naming file and line.
std::vector<ReplayEvent> parseReplay(const std::string& text, const std::string& file);

// Feeds the events of one frame (the frame about to run) into the input, in file order. A resize
// is handed to `resize` when it comes, so pointer events after it are measured on the new size
// and those before it on the old; false from `resize` stops the replay and is returned.
bool applyReplay(const std::vector<ReplayEvent>& events, size_t& next, uint64_t frame, Input& input,
                 const Camera& camera, const std::function<bool(int, int)>& resize);

// The scene as JSON in the documented dump format, with the class-wide variables the registry's
// classes declare: the text ones (the hour, the season) at the top, the rest under "classVariables";
// and, when given, what the last frame drawn filled under "fill".
std::string dumpScene(Scene& scene, const BehaviourRegistry* registry = nullptr, const Fill* fill = nullptr);

// "FRAME NAME" a line.
std::string soundLog(Scene& scene);

}  // namespace wl
