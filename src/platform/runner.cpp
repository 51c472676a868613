/*
 * Turns command-line words and replay text into checked structures, feeds replay events into the
 * input frame by frame, and writes a scene's state and its sounds out as text. parseOptions and
 * parseReplay read numbers through the same strict helper and throw UsageError on bad input, so a
 * caller gets a complete result or none. applyReplay walks the list from parseReplay with an index
 * the caller keeps between frames, and relies on the frame order the parser enforces. dumpScene
 * and soundLog return strings and leave writing them to the caller.
 */
#include "runner.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "animator.h"
#include "audio.h"
#include "behaviour.h"
#include "excerpt.h"
#include "camera.h"
#include "registry.h"
#include "input.h"
#include "particles.h"
#include "render.h"
#include "resources.h"
#include "scene.h"

namespace wl {

using nlohmann::json;

std::string usage() {
    return "usage: woodland [--headless --frames N] [--dt S] [--size WxH] [--seed N] [--store FILE] [--assets DIR]\n"
           "                [--lang CODE] [--replay FILE] [--dump FILE] [--screenshot FILE] [--sound-log FILE]";
}

namespace {

// Succeeds only if the whole text is one number, so "12x" and "" both fail. After a failure out
// may already hold the leading digits (12 for "12x"), so callers must go by the result alone.
template <class T> bool parseNumber(const std::string& s, T& out) {
    if constexpr (std::is_floating_point_v<T>) {
        try {
            size_t used = 0;
            double v = std::stod(s, &used);
            // stod stops quietly at the first character it can't use, and it accepts "nan" and
            // "inf". A NaN must be stopped here, because it compares false with everything and
            // would pass range tests such as dt <= 0 || dt > 1.
            if (used != s.size() || !std::isfinite(v)) return false;
            out = T(v);
            return true;
        } catch (...) {
            return false;
        }
    } else {
        // A number too big for T comes back as an error instead of wrapping, and a minus sign is
        // refused when T is unsigned, so "-1" is no frame number or seed.
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return ec == std::errc() && p == s.data() + s.size();
    }
}

}  // namespace

Options parseOptions(int argc, const char* const* argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next word as the option's value. i is captured by reference, so the loop's own
        // ++i then steps past that value instead of reading it as an option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError("option " + a + " needs a value");
            return argv[++i];
        };
        if (a == "--headless") o.headless = true;
        else if (a == "--frames") {
            std::string v = value();
            // 0 passes here because a windowed run uses it for no limit; the headless case is
            // checked after the loop.
            if (!parseNumber(v, o.frames) || o.frames < 0) throw UsageError("--frames: expected a whole number of frames, got \"" + v + "\"");
        } else if (a == "--dt") {
            std::string v = value();
            if (!parseNumber(v, o.dt) || o.dt <= 0 || o.dt > 1) throw UsageError("--dt: expected seconds above 0 and at most 1, got \"" + v + "\"");
            o.dtGiven = true;
        } else if (a == "--size") {
            std::string v = value();
            // Splits at the first x: "640x480" gives "640" and "480". In "640x480x2" the second
            // part is "480x2", and in "640x" it is empty, so parseNumber refuses both.
            size_t x = v.find('x');
            if (x == std::string::npos || !parseNumber(v.substr(0, x), o.width) || !parseNumber(v.substr(x + 1), o.height) ||
                o.width < 16 || o.height < 16 || o.width > 8192 || o.height > 8192)
                throw UsageError("--size: expected WIDTHxHEIGHT in pixels (16 to 8192), got \"" + v + "\"");
        } else if (a == "--seed") {
            std::string v = value();
            if (!parseNumber(v, o.seed)) throw UsageError("--seed: expected a whole number, got \"" + v + "\"");
        } else if (a == "--store") o.store = value();
        else if (a == "--assets") o.assets = value();
        else if (a == "--lang") o.lang = value();
        else if (a == "--replay") o.replay = value();
        else if (a == "--dump") o.dump = value();
        else if (a == "--screenshot") o.screenshot = value();
        else if (a == "--sound-log") o.soundLog = value();
        else if (a == "--help" || a == "-h") {
            o.help = true;  // whatever else is asked
            // Leaving here skips the words still to come and the --headless check, so "--headless
            // --help" succeeds. A bad option before --help still throws.
            return o;
        }
        else throw UsageError("unknown option \"" + a + "\"");
    }
    // Checked after the loop so that --headless and --frames may come in either order.
    if (o.headless && o.frames <= 0) throw UsageError("--headless needs --frames N with N above 0");
    return o;
}

// Blank and comment-only lines give no event but still count, so the line number in a message
// matches the file. The result is in file order with frame numbers that never fall.
std::vector<ReplayEvent> parseReplay(const std::string& text, const std::string& file) {
    std::vector<ReplayEvent> out;
    // Editors on some systems start a text file with a byte-order mark; it is not part of line 1.
    std::string_view rest(text);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    int lineNo = 0;
    uint64_t lastFrame = 0;
    while (!rest.empty()) {
        // A line ends at a newline or at the end of the text; the end of one (\r, from some
        // editors) is white space like any other.
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // Without a newline, end is npos and end + 1 would wrap to 0, removing nothing and looping
        // for ever; the last line therefore drops all that is left.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        ++lineNo;
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        std::vector<std::string> w;
        constexpr std::string_view kSpace = " \t\n\v\f\r";
        for (size_t at = line.find_first_not_of(kSpace); at != std::string_view::npos;
             at = line.find_first_not_of(kSpace, at)) {
            // A word that runs to the end of the line has no space after it; min turns that npos
            // into the line's length, and the next search then ends the loop.
            const size_t stop = std::min(line.find_first_of(kSpace, at), line.size());
            w.emplace_back(line.substr(at, stop - at));
            at = stop;
        }
        if (w.empty()) continue;
        // Always throws, so the code after a failed check never runs; the reads of w[1] and beyond
        // depend on this.
        auto fail = [&](const std::string& what) -> void {
            throw UsageError(file + ":" + std::to_string(lineNo) + ": " + excerptQuoted(what));
        };
        ReplayEvent e{};
        if (!parseNumber(w[0], e.frame)) fail("expected a frame number first, got \"" + w[0] + "\"");
        // Several events may share a frame. A falling number is refused because applyReplay stops
        // at the first event still in the future and would hold back earlier ones behind it.
        if (e.frame < lastFrame) fail("frames must not go back in time");
        lastFrame = e.frame;
        if (w.size() < 2) fail("expected an event after the frame number");
        const std::string& k = w[1];
        if (k == "down" || k == "move" || k == "up") {
            e.kind = k == "down" ? ReplayEvent::Down : k == "move" ? ReplayEvent::Move : ReplayEvent::Up;
            // The word count is tested first, so w[2] and w[3] are read only when they exist.
            if (w.size() != 4 || !parseNumber(w[2], e.x) || !parseNumber(w[3], e.y))
                fail("expected \"" + k + " X Y\" with X and Y in viewport units");
            // Positions up to one whole viewport beyond each edge pass, so a pointer can travel
            // off the screen.
            if (e.x < -1 || e.x > 2 || e.y < -1 || e.y > 2) fail("X and Y are viewport units (0 to 1)");
        } else if (k == "key") {
            e.kind = ReplayEvent::Key;
            if (w.size() != 4 || w[2].size() != 1 || (w[3] != "down" && w[3] != "up")) fail("expected \"key D down|up\"");
            // Stored in upper case, so "key d down" and "key D down" give the same event.
            e.key = char(std::toupper(w[2][0]));
            e.down = w[3] == "down";
        } else if (k == "resize") {
            e.kind = ReplayEvent::Resize;
            int wd = 0, ht = 0;
            if (w.size() != 4 || !parseNumber(w[2], wd) || !parseNumber(w[3], ht) || wd < 16 || ht < 16 || wd > 8192 || ht > 8192)
                fail("expected \"resize W H\" in pixels");
            // Whole numbers up to 8192 fit a float exactly, so applyReplay gets the same size back
            // when it casts to int.
            e.x = float(wd);
            e.y = float(ht);
        } else {
            fail("unknown event \"" + k + "\" (down, move, up, key, resize)");
        }
        out.push_back(e);
    }
    return out;
}

bool applyReplay(const std::vector<ReplayEvent>& events, size_t& next, uint64_t frame, Input& input,
                 const Camera& camera, const std::function<bool(int, int)>& resize) {
    // Events from frames already passed are delivered too, so one marked 0 still arrives if the
    // first call is for frame 1.
    while (next < events.size() && events[next].frame <= frame) {
        const ReplayEvent& e = events[next++];
        // Read the size afresh for each event: a resize earlier in this frame has changed it.
        Vec2 px{e.x * float(camera.screenWidth()), e.y * float(camera.screenHeight())};
        switch (e.kind) {
            // px is in pixels: x 0.5 on a screen 1280 wide is 640. After a resize to 800 it is
            // 400, provided the resize callback has updated this camera.
            case ReplayEvent::Down: input.queuePointer({RawPointer::Down, px}); break;
            case ReplayEvent::Move: input.queuePointer({RawPointer::Move, px}); break;
            case ReplayEvent::Up: input.queuePointer({RawPointer::Up, px}); break;
            case ReplayEvent::Key: input.queueKey(e.key, e.down); break;
            case ReplayEvent::Resize:
                // next has already moved past this event, so a refused resize is not tried again
                // by a later call; the events after it stay unqueued.
                if (!resize(int(e.x), int(e.y))) return false;
                break;
        }
    }
    return true;
}

namespace {

json vec(Vec3 v) { return json::array({v.x, v.y, v.z}); }
json vec(Vec2 v) { return json::array({v.x, v.y}); }
json col(Color c) { return json::array({c.r, c.g, c.b, c.a}); }

}  // namespace

std::string dumpScene(Scene& scene, const BehaviourRegistry* registry, const Fill* fill) {
    json j;
    j["frame"] = scene.frameCount();
    j["time"] = scene.time();
    // Merges into the top level and replaces keys of the same name; camera, objects and fill are
    // set later and so win over it.
    if (registry) j.update(registry->classVariables(scene));
    Camera& cam = scene.camera();
    j["camera"] = {{"position", vec(Vec3{cam.center().x, cam.center().y, cam.object ? cam.object->position().z : 0})},
                   {"orthoSize", cam.orthoSize},
                   {"background", col(cam.background)}};
    json objects = json::array();
    // Visits live objects in creation order and leaves out those destroyed but not yet freed.
    scene.forEachObject([&](Object& o) {
        json x;
        x["id"] = o.serial();
        x["name"] = o.name();
        x["tag"] = o.tag();
        x["layer"] = o.layer();
        x["active"] = o.activeInHierarchy();
        // The parent is given by its serial, which matches that object's "id"; a root has null.
        // Serials are not reused within a scene, though slots are.
        x["parent"] = o.parent() ? json(o.parent()->serial()) : json(nullptr);
        x["position"] = vec(o.position());
        x["localPosition"] = vec(o.localPosition());
        x["rotation"] = vec(o.euler());
        x["scale"] = vec(o.localScale());
        // Starts as an array so that an object without behaviours shows [] and not null.
        json behaviours = json::array();
        for (auto& b : o.behaviours()) behaviours.push_back(b->className());
        x["behaviours"] = behaviours;
        // This and the component sections below appear only when the object has that component; a
        // missing key means it has none.
        if (auto* s = o.sprite())
            x["sprite"] = {{"name", s->asset ? json(s->asset->path) : json(nullptr)}, {"color", col(s->color)}, {"shown", s->shown}};
        if (auto* c = o.collider()) {
            const char* kind = c->kind == ColliderKind::Box ? "box" : c->kind == ColliderKind::Polygon ? "polygon" : "circle";
            x["collider"] = {{"kind", kind}, {"enabled", c->enabled()}, {"trigger", c->trigger()}};
        }
        if (auto* b = o.body())
            x["body"] = {{"velocity", vec(b->velocity)}, {"simulated", b->simulated}, {"gravityScale", b->gravityScale}};
        if (auto* a = o.animator()) {
            json params = json::object();
            for (auto& [k, v] : a->parameters()) params[k] = v;
            // Set after the parameters, so this key holds the animator's state even if a parameter
            // has the same name.
            params["state"] = a->state();
            x["animator"] = params;
        }
        if (auto* a = o.audio())
            x["audio"] = {{"clip", a->clip ? json(a->clip->name) : json(nullptr)}, {"volume", a->volume},
                          {"playing", scene.audio().isPlaying(*a)}};
        if (auto* p = o.particles()) x["particles"] = {{"emitting", p->emitting}, {"count", p->count()}};
        objects.push_back(std::move(x));
    });
    j["objects"] = std::move(objects);
    if (fill) j["fill"] = {{"screens", fill->screens}, {"transparent", fill->transparent}, {"hidden", fill->hidden}, {"kept", fill->kept}};
    // Indented by one space, with keys in alphabetical order whatever order they were set in. dump
    // throws if a string, such as an object's name, is not valid UTF-8.
    return j.dump(1);
}

std::string soundLog(Scene& scene) {
    std::string out;
    // Each entry ends with a newline, the last one too; an empty log gives an empty string.
    for (auto& l : scene.audio().log()) out += std::to_string(l.frame) + " " + l.name + "\n";
    return out;
}

}  // namespace wl
