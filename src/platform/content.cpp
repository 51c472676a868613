/*
 * Turns the JSON of the assets folder into objects of a scene and stops at the first fault with a
 * ContentError that names the file and the place in it. loadScene() parses and registers the
 * templates, tries them out in a scene of their own, then builds the scene's objects. A build has
 * two passes over one Build: readObject() makes the tree and its parts and queues behaviours and
 * bindings; finishBuild() fills fields, binds handlers and calls onCreate(). instantiateTemplate()
 * makes a clone by the same two passes. The dump of class-wide variables is here too.
 */
#include "content.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <filesystem>
#include <set>

#include "animator.h"
#include "audio.h"
#include "behaviour.h"
#include "excerpt.h"
#include "layers.h"
#include "particles.h"
#include "resources.h"
#include "scene.h"
#include "store.h"

namespace wl {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {
// Writes the current value of every class-wide variable of one class into the dump's JSON.
class ClassVariableLister : public ClassDescriber {
public:
    // Both JSON objects belong to classVariables(), which makes one lister per class over the same
    // two, so the classes add to a single dump.
    ClassVariableLister(json& top, json& others, std::string className)
        : top_(top), others_(others), class_(std::move(className)) {}
    // Text is stored under its bare name, without the class in front, so these names must differ
    // between classes: a later one replaces an earlier one.
    void sharedText(const char* name, std::string_view text) override { top_[name] = text; }
    void shared(const char* name, bool v) override { other(name) = v; }
    void shared(const char* name, int v) override { other(name) = v; }
    void shared(const char* name, float v) override { other(name) = v; }
    void shared(const char* name, Rect v) override { other(name) = json::array({v.x, v.y, v.width, v.height}); }
    // An object is shown by its serial number. A reference that leads to nothing is written as
    // null, so the variable still appears in the dump.
    void shared(const char* name, const ObjectRef& v) override {
        Object* o = v.get();
        other(name) = o ? json(o->serial()) : json(nullptr);
    }

private:
    // The class goes in front of the name, as in "Class.name", so two classes may use the same
    // name for a variable.
    json& other(const char* name) { return others_[class_ + "." + name]; }
    json& top_;
    json& others_;
    std::string class_;
};
}  // namespace

json BehaviourRegistry::classVariables(const Scene& scene) const {
    json top = json::object(), others = json::object();
    for (auto& c : classes_) {
        ClassVariableLister list(top, others, c.className);
        c.describe(scene, list);
    }
    // Added only when a class listed something besides text, so a dump without such variables has
    // no empty entry.
    if (!others.empty()) top["classVariables"] = std::move(others);
    return top;
}

// An unknown class gives null and not an exception; readObject() and checkHandlerName() turn that
// into an error at the place where the content names the class.
std::unique_ptr<Behaviour> BehaviourRegistry::make(const std::string& className) const {
    auto it = factories_.find(className);
    return it == factories_.end() ? nullptr : it->second();
}

namespace {

// Where we are in a file, for error lines: "objects[2].children[0].sprite.name". Keys come from the
// file, so each is kept as a short printable excerpt: a key of a megabyte or with a newline in it
// still gives one short line.
// A place lives only while its file is being read or built, so it names the file without a copy.
struct Place {
    std::string_view file;
    std::string at;
    // At the root of a file the key stands alone, without a leading dot: from an empty place,
    // "objects" gives "objects", [2] then gives "objects[2]", and "name" gives "objects[2].name".
    Place operator/(std::string_view key) const {
        std::string k = excerpt(key);
        if (at.empty()) return {file, std::move(k)};
        std::string to;
        to.reserve(at.size() + 1 + k.size());
        to.append(at).append(1, '.').append(k);
        return {file, std::move(to)};
    }
    Place operator[](size_t i) const { return {file, at + "[" + std::to_string(i) + "]"}; }
    // Callers count on this not returning: after a failed test they go straight on to use the
    // value, with no else. A place of 500 characters is told as its first 80, three dots and its
    // last 100, which makes 183.
    [[noreturn]] void fail(const std::string& what) const {
        // Deep places keep their start and their end.
        std::string where = at.size() <= 200 ? at : at.substr(0, 80) + "..." + at.substr(at.size() - 100);
        // A fault at the root has an empty place; the line is then just the file and what is
        // wrong, without a second colon.
        throw ContentError(std::string(file) + ": " + (where.empty() ? "" : where + ": ") + excerptQuoted(what));
    }
};

// The value under `key`, or null: one look-up where contains() and then [] would make two.
const json* member(const json& j, std::string_view key) {
    // find() gives end() for a value that is not an object, so the answer there is null as well
    // and nothing is thrown. The pointer leads into j itself and holds as long as j is neither
    // changed nor destroyed.
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// A place one key below another, put together only when a fault is told there: most values read
// are fine, and their places would cost a string each.
struct At {
    // Both members only refer to what the caller holds, so an At is made in the argument list of a
    // reader and is gone when that call returns.
    const Place& parent;
    const char* key;
    Place place() const { return parent / key; }
    // Lets an At be passed where a const Place& is wanted, as readSprite() does. That conversion
    // builds the string at once; the templated readers below take the At as it is and build it
    // only when they fail.
    operator Place() const { return place(); }
    Place operator[](size_t i) const { return place()[i]; }
    [[noreturn]] void fail(const std::string& what) const { place().fail(what); }
};

const char* typeName(const json& j) { return j.type_name(); }

// Every number we keep is a float: one beyond a float's range would become an infinity and spread
// NaN through the transforms and the camera.
template <class P> float num(const json& j, const P& p) {
    if (!j.is_number()) p.fail(std::string("expected a number, found ") + typeName(j));
    double v = j.get<double>();
    // The range is tested on the double, before the cast: 1e39 is still finite there but larger
    // than FLT_MAX, so it stops here and does not become an infinity.
    if (!std::isfinite(v) || std::fabs(v) > double(FLT_MAX)) p.fail("the number " + j.dump() + " is out of range (at most 3.4e38 either way)");
    return float(v);
}
template <class P> int integer(const json& j, const P& p) {
    // The parser keeps 2.0 as a floating-point number, so it is refused here although its value is
    // whole.
    if (!j.is_number_integer()) p.fail(std::string("expected a whole number, found ") + typeName(j));
    // Unsigned values are compared as unsigned. Read as int64_t, 18446744073709551615 would come
    // out as -1 and pass the test.
    bool fits = j.is_number_unsigned() ? j.get<uint64_t>() <= uint64_t(INT_MAX)
                                       : j.get<int64_t>() >= INT_MIN && j.get<int64_t>() <= INT_MAX;
    if (!fits) p.fail("the whole number " + j.dump() + " is out of range (" + std::to_string(INT_MIN) + " to " +
                      std::to_string(INT_MAX) + ")");
    return j.get<int>();
}
template <class P> bool boolean(const json& j, const P& p) {
    if (!j.is_boolean()) p.fail(std::string("expected true or false, found ") + typeName(j));
    return j.get<bool>();
}
template <class P> std::string text(const json& j, const P& p) {
    // Callers that need a string pass json() for a missing key; that is a null, so the fault reads
    // "expected a string, found null" at the key's place.
    if (!j.is_string()) p.fail(std::string("expected a string, found ") + typeName(j));
    const std::string& s = j.get_ref<const std::string&>();
    // A name with a NUL in it would name one thing here and another to the file system.
    if (s.find('\0') != std::string::npos) p.fail("a NUL character in \"" + s + "\"");
    return s;
}
template <class P> Vec2 vec2(const json& j, const P& p) {
    if (!j.is_array() || j.size() != 2) p.fail("expected [x, y]");
    return {num(j[0], p[0]), num(j[1], p[1])};
}
// defaultZ stands in for a missing third number. Positions and rotations pass 0 and scales pass 1,
// so a scale of [2, 3] becomes (2, 3, 1) and keeps its depth.
template <class P> Vec3 vec3(const json& j, const P& p, float defaultZ) {
    if (!j.is_array() || (j.size() != 2 && j.size() != 3)) p.fail("expected [x, y] or [x, y, z]");
    return {num(j[0], p[0]), num(j[1], p[1]), j.size() == 3 ? num(j[2], p[2]) : defaultZ};
}
template <class P> Color color(const json& j, const P& p) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        unsigned v = 0;
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#' ||
            s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
            p.fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + s + "\"");
        // The tests above leave exactly six or eight hexadecimal digits, so stoul() cannot throw
        // and the value fits in 32 bits.
        v = unsigned(std::stoul(s.substr(1), nullptr, 16));
        // Six digits are moved up to make room for a full alpha: 0xFF8000 becomes 0xFF8000FF.
        // After that both lengths have red in the top byte and alpha in the lowest.
        if (s.size() == 7) v = (v << 8) | 0xFF;
        return {float((v >> 24) & 255) / 255, float((v >> 16) & 255) / 255, float((v >> 8) & 255) / 255,
                float(v & 255) / 255};
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) p.fail("expected a colour [r, g, b, a] or \"#RRGGBB\"");
    // Three numbers mean an opaque colour, with alpha 1. Only this form needs the range test that
    // follows, as a byte divided by 255 cannot leave 0 to 1.
    Color c{num(j[0], p[0]), num(j[1], p[1]), num(j[2], p[2]), j.size() == 4 ? num(j[3], p[3]) : 1.0f};
    for (float v : {c.r, c.g, c.b, c.a})
        if (v < 0 || v > 1) p.fail("colour channels run from 0 to 1");
    return c;
}

// A layer by number (0 to 31) or by one of the names in layers.h.
template <class P> int layerAt(const json& j, const P& p) {
    if (j.is_string()) {
        std::string name = j.get<std::string>();
        int l = layer::byName(name);
        if (l < 0) p.fail("no layer named \"" + name + "\" (named layers: default, ignoreQueries, nuts, branches, heldSnowball)");
        return l;
    }
    int l = integer(j, p);
    // readParticles() shifts 1u by the result, and a 32-bit shift is defined only for 0 to 31.
    if (l < 0 || l >= layer::kCount) p.fail("layers run from 0 to 31");
    return l;
}

// A key outside the list stops the load, so a misspelt one is told and not silently ignored. The
// readers call this first also because it proves that j is an object, which their look-ups by key
// rely on.
void onlyKeys(const json& j, const Place& p, std::initializer_list<std::string_view> keys) {
    if (!j.is_object()) p.fail(std::string("expected an object, found ") + typeName(j));
    for (auto& item : j.get_ref<const json::object_t&>()) {
        const std::string& k = item.first;
        if (std::none_of(keys.begin(), keys.end(), [&](std::string_view key) { return k == key; }))
            p.fail("unknown key \"" + k + "\"");
    }
}

// A null in the content means no sprite and is no fault. A name the resources cannot give is one,
// and it is told in their own words, at the place where the name stands.
template <class P> const SpriteAsset* spriteAt(Scene& scene, const json& j, const P& p) {
    if (j.is_null()) return nullptr;
    const SpriteAsset* s = scene.resources().sprite(text(j, p));
    if (!s) p.fail(scene.resources().error());
    return s;
}

// Works as spriteAt() does. A source left with no clip is one that Audio::play() leaves stopped.
template <class P> const AudioClip* clipAt(Scene& scene, const json& j, const P& p) {
    if (j.is_null()) return nullptr;
    const AudioClip* c = scene.resources().clip(text(j, p));
    if (!c) p.fail(scene.resources().error());
    return c;
}

// ---- parts ----

void readSprite(Scene& scene, Object& o, const json& j, const Place& p) {
    onlyKeys(j, p, {"name", "color", "shown", "flipX", "mask", "masked", "fillScreen"});
    // The part is added with its defaults, and a key that is absent leaves them as they are.
    // readBody() and readAudio() follow the same rule.
    Sprite& s = o.addSprite();
    if (const json* v = member(j, "name")) s.asset = spriteAt(scene, *v, At{p, "name"});
    if (const json* v = member(j, "color")) s.color = color(*v, At{p, "color"});
    if (const json* v = member(j, "shown")) s.shown = boolean(*v, At{p, "shown"});
    if (const json* v = member(j, "flipX")) s.flipX = boolean(*v, At{p, "flipX"});
    if (const json* v = member(j, "mask")) s.mask = boolean(*v, At{p, "mask"});
    if (const json* v = member(j, "masked")) s.masked = boolean(*v, At{p, "masked"});
    if (const json* v = member(j, "fillScreen")) s.fillScreen = boolean(*v, At{p, "fillScreen"});
}

// Below this a polygon is too thin for the physics to give it a shape (its own limit on a hull).
constexpr float kMinPolygonArea = 1e-5f;

void readCollider(Object& o, const json& j, const Place& p) {
    onlyKeys(j, p, {"kind", "size", "offset", "radius", "points", "trigger", "enabled", "friction", "restitution", "density"});
    Collider& c = o.addCollider();
    // A collider that names no kind is a box. The kind decides which of the shape's values are
    // checked further down.
    std::string kind = j.contains("kind") ? text(j["kind"], At{p, "kind"}) : "box";
    if (kind == "box") c.kind = ColliderKind::Box;
    else if (kind == "polygon") c.kind = ColliderKind::Polygon;
    else if (kind == "circle") c.kind = ColliderKind::Circle;
    else (p / "kind").fail("expected \"box\", \"polygon\" or \"circle\", found \"" + kind + "\"");
    if (const json* v = member(j, "size")) c.size = vec2(*v, At{p, "size"});
    if (const json* v = member(j, "offset")) c.offset = vec2(*v, At{p, "offset"});
    if (const json* v = member(j, "radius")) c.radius = num(*v, At{p, "radius"});
    if (const json* v = member(j, "trigger")) c.setTrigger(boolean(*v, At{p, "trigger"}));
    if (const json* v = member(j, "enabled")) c.setEnabled(boolean(*v, At{p, "enabled"}));
    // Three numbers with one rule: an absent key keeps the part's default, and a negative value
    // stops the load.
    for (auto [key, field] : {std::pair{"friction", &c.friction}, {"restitution", &c.restitution}, {"density", &c.density}}) {
        if (!j.contains(key)) continue;
        *field = num(j[key], At{p, key});
        if (*field < 0) (p / key).fail("expected a number of 0 or more");
    }
    if (c.kind == ColliderKind::Polygon) {
        // Either branch gives a temporary, which the reference keeps alive to the end of the
        // block. A missing list becomes null and fails the next test with the same message as one
        // of the wrong length.
        const json& pts = j.contains("points") ? j["points"] : json();
        if (!pts.is_array() || pts.size() < 3 || pts.size() > 8) (p / "points").fail("a polygon needs 3 to 8 points");
        for (size_t i = 0; i < pts.size(); ++i) c.points.push_back(vec2(pts[i], (p / "points")[i]));
        // Points on one spot or one line would make no collider at all, silently.
        float widest = 0;
        // Tries every three of the points, at most 56 triangles for eight points, and keeps the
        // largest area. It stays at zero when all the points share one line, however many there
        // are.
        for (size_t a = 0; a < c.points.size(); ++a)
            for (size_t b = a + 1; b < c.points.size(); ++b)
                for (size_t d = b + 1; d < c.points.size(); ++d) {
                    Vec2 u = c.points[b] - c.points[a], w = c.points[d] - c.points[a];
                    // Half the cross product of two sides is the area of the triangle: the points
                    // (0, 0), (2, 0) and (0, 1) give |2 * 1 - 0 * 0| * 0.5 = 1.
                    widest = std::max(widest, std::fabs(u.x * w.y - u.y * w.x) * 0.5f);
                }
        if (!(widest >= kMinPolygonArea)) (p / "points").fail("the points lie on one spot or one line: a polygon needs an area");
    }
    // Tested after all keys are read, so the default size is held to the rule as well as one from
    // the file, and only for the kind that uses it.
    if (c.kind == ColliderKind::Box && (c.size.x <= 0 || c.size.y <= 0)) (p / "size").fail("a box needs a positive size");
    if (c.kind == ColliderKind::Circle && c.radius <= 0) (p / "radius").fail("a circle needs a positive radius");
}

void readBody(Object& o, const json& j, const Place& p) {
    onlyKeys(j, p, {"gravityScale", "simulated", "mass", "fixedRotation", "kinematic", "linearDamping", "angularDamping",
                    "velocity", "bullet"});
    Body& b = o.addBody();
    if (const json* v = member(j, "gravityScale")) b.gravityScale = num(*v, At{p, "gravityScale"});
    if (const json* v = member(j, "simulated")) b.simulated = boolean(*v, At{p, "simulated"});
    if (const json* v = member(j, "mass")) b.mass = num(*v, At{p, "mass"});
    if (const json* v = member(j, "fixedRotation")) b.fixedRotation = boolean(*v, At{p, "fixedRotation"});
    if (const json* v = member(j, "kinematic")) b.kinematic = boolean(*v, At{p, "kinematic"});
    if (const json* v = member(j, "linearDamping")) b.linearDamping = num(*v, At{p, "linearDamping"});
    if (const json* v = member(j, "angularDamping")) b.angularDamping = num(*v, At{p, "angularDamping"});
    if (const json* v = member(j, "velocity")) b.velocity = vec2(*v, At{p, "velocity"});
    if (const json* v = member(j, "bullet")) b.bullet = boolean(*v, At{p, "bullet"});
}

void readAudio(Scene& scene, Object& o, const json& j, const Place& p) {
    onlyKeys(j, p, {"clip", "volume", "loop", "playOnStart"});
    AudioSource& a = o.addAudio();
    if (const json* v = member(j, "clip")) a.clip = clipAt(scene, *v, At{p, "clip"});
    if (const json* v = member(j, "volume")) a.volume = num(*v, At{p, "volume"});
    if (const json* v = member(j, "loop")) a.loop = boolean(*v, At{p, "loop"});
    if (const json* v = member(j, "playOnStart")) a.playOnStart = boolean(*v, At{p, "playOnStart"});
}

AnimProperty animProperty(const std::string& s, const Place& p) {
    static const std::map<std::string, AnimProperty> names{
        {"position.x", AnimProperty::PosX}, {"position.y", AnimProperty::PosY}, {"position.z", AnimProperty::PosZ},
        {"rotation.z", AnimProperty::RotZ}, {"scale.x", AnimProperty::ScaleX}, {"scale.y", AnimProperty::ScaleY},
        {"opacity", AnimProperty::Opacity}, {"sprite", AnimProperty::Sprite}, {"active", AnimProperty::Active}};
    auto it = names.find(s);
    // The name must match the table exactly. The rotation has just the one entry, about z.
    if (it == names.end()) p.fail("unknown animated property \"" + s + "\"");
    return it->second;
}

void checkHandlerName(const BehaviourRegistry& registry, const std::string& call, const Place& p);

// Reads the states first, then the parameters and triggers, and the transitions last, because the
// names in a transition are checked against those lists. The result is const and shared:
// animatorData() hands the same reading to every clone of a template.
std::shared_ptr<const AnimatorData> readAnimatorData(Scene& scene, const BehaviourRegistry& registry, const json& j,
                                                     const Place& p) {
    onlyKeys(j, p, {"states", "initial", "parameters", "triggers", "transitions"});
    auto d = std::make_shared<AnimatorData>();
    Place ps = p / "states";
    if (!j.contains("states") || !j["states"].is_object() || j["states"].empty()) ps.fail("an animator needs states");
    for (auto& [name, cj] : j["states"].items()) {
        Place pc = ps / name;
        onlyKeys(cj, pc, {"length", "loop", "tracks", "events"});
        AnimClip clip;
        if (const json* v = member(cj, "length")) clip.length = num(*v, At{pc, "length"});
        if (const json* v = member(cj, "loop")) clip.loop = boolean(*v, At{pc, "loop"});
        const json& tracks = cj.contains("tracks") ? cj["tracks"] : json::array();
        if (!tracks.is_array()) (pc / "tracks").fail("expected a list of tracks");
        for (size_t i = 0; i < tracks.size(); ++i) {
            Place pt = (pc / "tracks")[i];
            const json& tj = tracks[i];
            onlyKeys(tj, pt, {"path", "property", "keys"});
            AnimTrack t;
            if (const json* v = member(tj, "path")) t.path = text(*v, At{pt, "path"});
            t.property = animProperty(text(tj.value("property", json()), pt / "property"), pt / "property");
            const json& keys = tj.contains("keys") ? tj["keys"] : json();
            if (!keys.is_array() || keys.empty()) (pt / "keys").fail("a track needs keys [[time, value], ...]");
            // Restarted for each track, since the order of keys matters only within one.
            float last = -1;
            for (size_t k = 0; k < keys.size(); ++k) {
                Place pk = (pt / "keys")[k];
                if (!keys[k].is_array() || keys[k].size() != 2) pk.fail("expected [time, value]");
                AnimKey key;
                key.time = num(keys[k][0], pk[0]);
                // Only a step back in time fails. Two keys may share a time: 0, 0.5, 0.5 is
                // accepted and 0, 0.5, 0.4 is not.
                if (key.time < last) pk.fail("keys must be in time order");
                last = key.time;
                // A sprite track names sprites, or null for none, and they are looked up here so
                // that playing it needs no search by name. Any other property takes a number,
                // "active" included, so true and false are refused there.
                if (t.property == AnimProperty::Sprite) key.sprite = spriteAt(scene, keys[k][1], pk[1]);
                else key.value = num(keys[k][1], pk[1]);
                t.keys.push_back(key);
            }
            clip.tracks.push_back(std::move(t));
        }
        const json& events = cj.contains("events") ? cj["events"] : json::array();
        if (!events.is_array()) (pc / "events").fail("expected a list of events [[time, \"Class.Handler\"], ...]");
        for (size_t i = 0; i < events.size(); ++i) {
            Place pe = (pc / "events")[i];
            if (!events[i].is_array() || events[i].size() != 2) pe.fail("expected [time, \"Class.Handler\"]");
            AnimEvent e;
            e.time = num(events[i][0], pe[0]);
            if (e.time < 0) pe[0].fail("an event's time cannot be negative");
            // Events, like keys, may share a time but not go back.
            if (!clip.events.empty() && e.time < clip.events.back().time) pe.fail("events must be in time order");
            e.call = text(events[i][1], pe[1]);
            // Checked as the animator is read, so a misspelt handler stops the load and does not
            // wait for the moment the event is due.
            checkHandlerName(registry, e.call, pe[1]);
            clip.events.push_back(std::move(e));
        }
        // Names and states are added together, so one index serves both lists. The initial state
        // and the two ends of a transition are kept as such indices.
        d->stateNames.push_back(name);
        d->states.push_back(std::move(clip));
    }
    // nlohmann's json keeps the keys of an object sorted, so without "initial" the first state by
    // name is taken and not the first written: with "walk" and then "idle" in the file, that is
    // "idle".
    std::string initial = j.contains("initial") ? text(j["initial"], At{p, "initial"}) : d->stateNames.front();
    d->initial = d->stateIndex(initial);
    if (d->initial < 0) (p / "initial").fail("no state \"" + initial + "\"");
    if (j.contains("parameters")) {
        if (!j["parameters"].is_object()) (p / "parameters").fail("expected an object of parameters");
        for (auto& [name, v] : j["parameters"].items()) {
            Place pp = p / "parameters" / name;
            // Parameters are kept as floats whatever the file gives: true becomes 1 and false
            // becomes 0.
            d->parameters[name] = v.is_boolean() ? (v.get<bool>() ? 1.0f : 0.0f) : num(v, pp);
        }
    }
    if (j.contains("triggers")) {
        if (!j["triggers"].is_array()) (p / "triggers").fail("expected a list of trigger names");
        for (size_t i = 0; i < j["triggers"].size(); ++i) d->triggers.push_back(text(j["triggers"][i], (p / "triggers")[i]));
    }
    if (j.contains("transitions")) {
        const json& ts = j["transitions"];
        if (!ts.is_array()) (p / "transitions").fail("expected a list of transitions");
        for (size_t i = 0; i < ts.size(); ++i) {
            Place pt = (p / "transitions")[i];
            onlyKeys(ts[i], pt, {"from", "to", "trigger", "when", "atEnd"});
            AnimTransition t;
            std::string from = ts[i].contains("from") ? text(ts[i]["from"], At{pt, "from"}) : "any";
            std::string to = text(ts[i].value("to", json()), pt / "to");
            // A transition without "from", or from "any", gets -1. An unknown name gives a
            // negative index too, so the test below must look at the text to tell the two apart. A
            // state called "any" could not be named here.
            t.from = from == "any" ? -1 : d->stateIndex(from);
            t.to = d->stateIndex(to);
            if (from != "any" && t.from < 0) (pt / "from").fail("no state \"" + from + "\"");
            if (t.to < 0) (pt / "to").fail("no state \"" + to + "\"");
            if (ts[i].contains("trigger")) {
                t.trigger = text(ts[i]["trigger"], At{pt, "trigger"});
                // A trigger has to be listed before it is used, so a misspelt one stops the load;
                // otherwise it would be a transition waiting for a name nobody sets.
                if (std::find(d->triggers.begin(), d->triggers.end(), t.trigger) == d->triggers.end())
                    (pt / "trigger").fail("trigger \"" + t.trigger + "\" is not listed under triggers");
            }
            if (ts[i].contains("atEnd")) t.atEnd = boolean(ts[i]["atEnd"], At{pt, "atEnd"});
            if (ts[i].contains("when")) {
                const json& w = ts[i]["when"];
                if (!w.is_object()) (pt / "when").fail("expected {\"parameter\": value}");
                for (auto& [name, v] : w.items()) {
                    Place pw = pt / "when" / name;
                    // The parameters were read above, so a condition can only name one that has a
                    // starting value.
                    if (!d->parameters.count(name)) pw.fail("no parameter \"" + name + "\"");
                    AnimCondition c;
                    c.parameter = name;
                    if (v.is_boolean()) c.op = v.get<bool>() ? AnimCondition::IsTrue : AnimCondition::IsFalse;
                    else if (v.is_object() && v.contains(">")) { c.op = AnimCondition::Greater; c.value = num(v[">"], pw / ">"); }
                    else if (v.is_object() && v.contains("<")) { c.op = AnimCondition::Less; c.value = num(v["<"], pw / "<"); }
                    else pw.fail("expected true, false, {\">\": n} or {\"<\": n}");
                    t.conditions.push_back(c);
                }
            }
            d->transitions.push_back(std::move(t));
        }
    }
    return d;
}

void readParticles(Scene& scene, Object& o, const json& j, const Place& p) {
    onlyKeys(j, p, {"sprite", "emitting", "rate", "burst", "maxParticles", "lifetime", "lifetimeJitter", "speed",
                    "speedJitter", "angle", "spread", "startSize", "sizeJitter", "endSizeFactor", "startColor",
                    "fadeOut", "gravity", "shapeSize", "shapeScale", "simulationSpeed", "collide", "collisionLayers",
                    "bounce", "dieOnHit", "points"});
    // The emitter is put together on its own and given to the object at the end, once all of its
    // values have been read.
    auto e = std::make_unique<ParticleEmitter>();
    if (const json* v = member(j, "sprite")) e->sprite = spriteAt(scene, *v, At{p, "sprite"});
    // Two short helpers for numbers and flags: an absent key leaves the emitter's default.
    auto f = [&](const char* k, float& v) { if (j.contains(k)) v = num(j[k], At{p, k}); };
    auto b = [&](const char* k, bool& v) { if (j.contains(k)) v = boolean(j[k], At{p, k}); };
    b("emitting", e->emitting);
    f("rate", e->rate);
    if (const json* v = member(j, "burst")) e->burst = integer(*v, At{p, "burst"});
    if (const json* v = member(j, "maxParticles")) e->maxParticles = integer(*v, At{p, "maxParticles"});
    f("lifetime", e->lifetime); f("lifetimeJitter", e->lifetimeJitter);
    f("speed", e->speed); f("speedJitter", e->speedJitter);
    f("angle", e->angle); f("spread", e->spread);
    f("startSize", e->startSize); f("sizeJitter", e->sizeJitter); f("endSizeFactor", e->endSizeFactor);
    if (const json* v = member(j, "startColor")) e->startColor = color(*v, At{p, "startColor"});
    b("fadeOut", e->fadeOut);
    if (const json* v = member(j, "gravity")) e->gravity = vec2(*v, At{p, "gravity"});
    if (const json* v = member(j, "shapeSize")) e->shapeSize = vec2(*v, At{p, "shapeSize"});
    if (const json* v = member(j, "shapeScale")) e->shapeScale = vec3(*v, p / "shapeScale", 1);
    f("simulationSpeed", e->simulationSpeed);
    b("collide", e->collide);
    if (j.contains("collisionLayers")) {
        const json& ls = j["collisionLayers"];
        if (!ls.is_array()) (p / "collisionLayers").fail("expected a list of layers");
        // Once the content gives a list, the default mask is dropped and only the listed layers
        // count: layers 2 and 3 give 4 | 8 = 12, and an empty list gives 0, which is no layer.
        e->collisionMask = 0;
        for (size_t i = 0; i < ls.size(); ++i) e->collisionMask |= 1u << layerAt(ls[i], (p / "collisionLayers")[i]);
    }
    f("bounce", e->bounce);
    b("dieOnHit", e->dieOnHit);
    b("points", e->points);
    o.addParticles(std::move(e));
}

// ---- behaviours: fields and handlers ----

// The content's own values, not copies: the definitions outlive the build (a template's stay in the
// resources, the scene's until its build is finished).
struct Pending {
    Behaviour* behaviour;
    const json* fields;
    Place place;  // of its fields
    Place owner;  // of the behaviour, for what it declares beyond its fields
};

struct PendingBinding {
    ObjectRef object;
    // An index and not a pointer, because the object's list still grows while its bindings are
    // read, and growing may move its elements.
    size_t index;     // into the object's bindings
    const json* def;
    Place place;
};

// The state that the two passes share: readObject() fills the lists and finishBuild() works
// through them. A template placed inside the tree gets a Build of its own in
// instantiateTemplate(), so its objects do not show up in the lists of the outer one.
struct Build {
    Build(Scene& s, const BehaviourRegistry& r) : scene(s), registry(r) {}
    Scene& scene;
    const BehaviourRegistry& registry;
    Object* root = nullptr;       // the tree being built: relative paths may not leave it in templates
    bool inTemplate = false;
    const Template* from = nullptr;  // the template being cloned
    std::vector<Pending> behaviours;
    std::vector<PendingBinding> bindings;
    std::vector<Object*> created;
};

// Turns a path from the content into an object, or stops the load. A leading slash starts at the
// scene's top-level objects; without one the search starts at `from`, the object that the path is
// written on.
Object* resolvePath(Build& b, Object& from, const std::string& path, const Place& p) {
    if (path.empty()) p.fail("an empty object path");
    if (path[0] == '/') {
        if (b.inTemplate) p.fail("a template cannot refer to the scene's object \"" + path + "\"");
        // "/house/door/lock" splits into the top-level name "house" and the rest "door/lock",
        // which is then searched from there. With "/house" the rest is empty and the top-level
        // object itself is the answer.
        std::string rest = path.substr(1);
        std::string first = rest.substr(0, rest.find('/'));
        std::string tail = rest.find('/') == std::string::npos ? "" : rest.substr(rest.find('/') + 1);
        Object* found = nullptr;
        b.scene.forEachObject([&](Object& o) {
            // When top-level objects share a name, the first one visited wins; the test on `found`
            // keeps later ones from replacing it.
            if (!found && !o.parent() && o.name() == first) found = &o;
        });
        if (found && !tail.empty()) found = found->find(tail);
        if (!found) p.fail("no object at \"" + path + "\"");
        return found;
    }
    Object* found = from.find(path);
    if (!found) p.fail("no object at \"" + path + "\" (relative to \"" + from.name() + "\")");
    // Whatever way the path took, inside a template it must end at the root or below it.
    // inTemplate is tested first because loadScene() has set root back to null by the time the
    // scene's fields are filled.
    if (b.inTemplate && found != b.root && !found->isDescendantOf(b.root))
        p.fail("\"" + path + "\" leaves the template");
    return found;
}

const char* partName(Describer::Needs part) {
    // Indexed by the value of PartKind, so the order must be that of the enum. The keys in
    // lackingInDefinition() follow it as well: a new kind of part needs an entry in both and a
    // case in carriesPart().
    static const char* names[] = {"a sprite", "an animator", "an audio source", "particles", "a collider", "a body"};
    return names[int(part)];
}
bool carriesPart(const Object& o, Describer::Needs part) {
    switch (part) {
        case Describer::Needs::Sprite: return o.sprite();
        case Describer::Needs::Animator: return o.animator();
        case Describer::Needs::Audio: return o.audio();
        case Describer::Needs::Particles: return o.particles();
        case Describer::Needs::Collider: return o.collider();
        case Describer::Needs::Body: return o.body();
    }
    return false;
}
bool carriesBehaviour(const Object& o, const char* cls) {
    // Names are compared exactly, so a behaviour of a derived class with a name of its own does
    // not count as one of `cls`.
    for (auto& b : o.behaviours())
        if (std::string_view(b->className()) == cls) return true;
    return false;
}
// What an object lacks of what a behaviour needs on it ("a sprite", "the behaviour X"), or "".
std::string lacking(const Object& o, const ObjectNeeds& needs) {
    if (needs.part && !carriesPart(o, *needs.part)) return partName(*needs.part);
    if (needs.behaviour && !carriesBehaviour(o, needs.behaviour)) return std::string("the behaviour ") + needs.behaviour;
    return "";
}

// The object of a template's definition at a path from its root, or null with `missing` saying
// which name is not there ("the template has no child \"body\"").
const json* definitionAt(const json& root, std::string_view path, std::string& missing) {
    // Goes down one name at a time: for "body/shell" the first round looks for "body" and leaves
    // "shell", the second looks for "shell" and leaves nothing. An empty path gives the root at
    // once.
    const json* at = &root;
    std::string_view above;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const json* next = nullptr;
        // The template may be one that has not been built yet, so the shape of its definition is
        // not taken for granted: a list that is no list and a child that is no object are passed
        // over here, and their own faults are told when that template is built.
        if (const json* children = member(*at, "children"); children && children->is_array())
            for (auto& c : *children)
                if (c.is_object() && c.contains("name") && c["name"] == name) { next = &c; break; }
        if (!next) {
            // `above` is the last name that was found, so the message says under which object the
            // search ended; at the root it names the template.
            missing = above.empty() ? std::string("the template") : std::string("\"").append(above).append("\"");
            missing.append(" has no child \"").append(name).append("\"");
            return nullptr;
        }
        at = next;
        above = name;
    }
    return at;
}

// What an object of a template's definition lacks of what a behaviour needs on it, as lacking().
std::string lackingInDefinition(const json& at, const ObjectNeeds& needs) {
    static const char* keys[] = {"sprite", "animator", "audio", "particles", "collider", "body"};
    if (needs.part && !at.contains(keys[int(*needs.part)])) return partName(*needs.part);
    if (needs.behaviour) {
        bool found = false;
        if (const json* list = member(at, "behaviours"); list && list->is_array())
            for (auto& b : *list) found = found || (b.is_object() && b.value("class", json()) == needs.behaviour);
        if (!found) return std::string("the behaviour ") + needs.behaviour;
    }
    return "";
}

// Fills a behaviour's fields from the content and resolves the resources it declared, failing on
// the first thing that is missing, unknown or of the wrong kind.
class FieldFiller : public Describer {
public:
    // Keeps references to the fields and to both places, which belong to the Pending in
    // finishBuild(), so it must not outlive it. It serves one behaviour: describe() is run with it
    // once, then finish().
    FieldFiller(Build& b, Behaviour& behaviour, const json& fields, const Place& p, const Place& owner)
        : b_(b), self_(behaviour.object()), class_(behaviour.className()), fields_(fields), p_(p), owner_(owner) {}

    // The name comes from the class and not from the content, so the fault is told at the
    // behaviour and not at a field. A sound declared as "leaf" is looked up as "audio/leaf".
    void sound(const char* name, Sound& v) override {
        v.clip = b_.scene.resources().clip(std::string("audio/") + name);
        if (!v.clip) owner_.fail(class_ + " plays the sound \"" + name + "\": " + b_.scene.resources().error());
    }

    // To be called after describe(), when used_ holds the fields that were both declared and
    // given. What else stands in the content is a field the class does not have.
    void finish() {
        for (auto& [k, v] : fields_.items())
            if (!used_.count(k)) (p_ / k).fail("unknown field \"" + k + "\"");
    }

protected:
    bool fieldOf(const char* name, FieldRef v, ObjectNeeds needs, bool optional) override {
        const json* j = take(name, optional);
        // False tells Describer that an optional field is absent, so a field kept as a behaviour
        // pointer stays as the class set it. An absent required field never gets this far, as
        // take() throws.
        if (!j) return false;
        // `to` points at the behaviour's own variable, and its type picks the read() below: a
        // float* ends in the one that takes a float&, an ObjectRef* in the one that resolves a
        // path.
        std::visit([&](auto* to) { read(name, *j, needs, *to); }, v);
        return true;
    }
    // Gives an object or throws, never null, so the child() calls in Describer always set their
    // pointer while filling. An empty path means the behaviour's own object.
    Object* childOf(std::string_view path, std::optional<Needs> part) override {
        Object* o = path.empty() ? &self_ : self_.find(path);
        std::string where = path.empty() ? "its own object" : "its child \"" + std::string(path) + "\"";
        if (!o) owner_.fail(class_ + " needs a child \"" + std::string(path) + "\" of \"" + self_.name() + "\"");
        if (part && !carriesPart(*o, *part)) owner_.fail(class_ + " needs " + partName(*part) + " on " + where);
        return o;
    }
    void resourceOf(const char* name, ResourceRef v) override {
        Resources& res = b_.scene.resources();
        // `to` is a const Template**, a const SpriteAsset** or a const AudioClip**. With both
        // pointers and the const taken off, T tells which look-up to make; a null from it stops
        // the load.
        std::visit([&](auto** to) {
            using T = std::remove_cv_t<std::remove_pointer_t<std::remove_pointer_t<decltype(to)>>>;
            if constexpr (std::is_same_v<T, Template>) {
                *to = res.findTemplate(name);
                if (!*to) owner_.fail(class_ + " needs the template \"" + name + "\": no template \"" + name + "\"");
            } else if constexpr (std::is_same_v<T, SpriteAsset>) {
                *to = res.sprite(name);
                if (!*to) owner_.fail(class_ + " needs a sprite: " + res.error());
            } else {
                *to = res.clip(name);
                if (!*to) owner_.fail(class_ + " needs a sound: " + res.error());
            }
        }, v);
    }
    // Checks the child in the template's definition, so no clone has to be made. `of` is the
    // behaviour's own pointer as it stands at this moment: it is null if describe() declares the
    // child before its template, or if an optional field left the template out.
    bool clonedChildOf(const Template* of, std::string_view path, ObjectNeeds needs) override {
        if (!of) owner_.fail(class_ + " reaches a child \"" + std::string(path) + "\" of a template it has not named");
        std::string what = "the template \"" + of->name + "\" (" + of->file + ")";
        if (!path.empty()) what = "the child \"" + std::string(path) + "\" of " + what;
        std::string missing;
        const json* at = definitionAt(of->def, path, missing);
        if (!at) owner_.fail(class_ + " needs " + what + ": " + missing);
        std::string lacks = lackingInDefinition(*at, needs);
        if (!lacks.empty()) owner_.fail(class_ + " needs " + lacks + " on " + what);
        return true;
    }

private:
    void read(const char* name, const json& j, const ObjectNeeds& needs, ObjectRef& v) {
        // The path is taken from the behaviour's own object. By now the first pass has added the
        // parts and behaviours of the tree, so the check for what the object lacks does not depend
        // on the order in the file.
        Object* o = resolvePath(b_, self_, text(j, At{p_, name}), p_ / name);
        std::string missing = lacking(*o, needs);
        if (!missing.empty()) (p_ / name).fail("\"" + j.get<std::string>() + "\" does not carry " + missing);
        v = o;
    }
    void read(const char* name, const json& j, const ObjectNeeds&, const Template*& v) {
        std::string t = text(j, At{p_, name});
        v = b_.scene.resources().findTemplate(t);
        if (!v) (p_ / name).fail("no template \"" + t + "\"");
    }
    void read(const char* name, const json& j, const ObjectNeeds&, const SpriteAsset*& v) { v = spriteAt(b_.scene, j, p_ / name); }
    void read(const char* name, const json& j, const ObjectNeeds&, const AudioClip*& v) { v = clipAt(b_.scene, j, p_ / name); }
    void read(const char* name, const json& j, const ObjectNeeds&, Color& v) { v = color(j, At{p_, name}); }
    void read(const char* name, const json& j, const ObjectNeeds&, float& v) { v = num(j, At{p_, name}); }
    void read(const char* name, const json& j, const ObjectNeeds&, int& v) { v = integer(j, At{p_, name}); }
    void read(const char* name, const json& j, const ObjectNeeds&, bool& v) { v = boolean(j, At{p_, name}); }
    void read(const char* name, const json& j, const ObjectNeeds&, std::string& v) { v = text(j, At{p_, name}); }

    // The field's value, or null for an absent optional field; an absent required one stops the load.
    const json* take(const char* name, bool optional) {
        auto it = fields_.find(name);
        if (it == fields_.end()) {
            if (optional) return nullptr;
            p_.fail(class_ + " needs the field \"" + name + "\"");
        }
        // Noted for finish(), which compares the names in the content with this set.
        used_.insert(name);
        return &*it;
    }
    Build& b_;
    Object& self_;
    std::string class_;
    const json& fields_;
    const Place& p_;
    const Place& owner_;
    std::set<std::string> used_;
};

// Runs describe() without filling anything: the inherited fieldOf(), childOf() and the rest
// resolve nothing, so the behaviour's fields keep their values while the one handler is picked
// out.
class HandlerFinder : public Describer {
public:
    explicit HandlerFinder(std::string name) : name_(std::move(name)) {}
    std::function<void()> found;
    void handler(const char* name, std::function<void()> fn) override { if (name_ == name) found = std::move(fn); }
private:
    std::string name_;
};

// The result is empty if the behaviour declares no such handler, so a caller must test it before
// calling.
std::function<void()> findHandler(Behaviour& b, const std::string& name) {
    HandlerFinder f(name);
    b.describe(f);
    return f.found;
}

// The behaviour a binding calls: on the target if one is named, else on the object itself, else
// the scene's one behaviour of that class (templates cannot name scene objects).
Behaviour* bindingReceiver(Scene& scene, Object* self, Object* target, const std::string& cls) {
    // A named target is the whole search: if it lacks the behaviour the answer is null, and
    // neither the object itself nor the scene is tried. Without a target the object comes first
    // and the scene last.
    for (Object* o : {target, self}) {
        if (!o) continue;
        for (auto& b : o->behaviours())
            if (cls == b->className()) return b.get();
        if (o == target) return nullptr;
    }
    return scene.findBehaviour(cls);
}

// A handler named "Class.Handler" that a binding or an animation event calls: the class must exist
// and declare that handler.
void checkHandlerName(const BehaviourRegistry& registry, const std::string& call, const Place& p) {
    // The registry remembers names that passed, so a handler used by many objects and clones is
    // tried only once.
    if (registry.knownHandler(call)) return;
    size_t dot = call.find('.');
    if (dot == std::string::npos) p.fail("expected \"Class.Handler\", found \"" + call + "\"");
    std::string cls = call.substr(0, dot), handler = call.substr(dot + 1);
    // The probe is attached to no object, so describe() must do nothing but declare: a call to
    // object() or scene() in it would follow a null pointer here.
    auto probe = registry.make(cls);
    if (!probe) p.fail("no behaviour class \"" + cls + "\"");
    HandlerFinder f(handler);
    probe->describe(f);
    if (!f.found) p.fail("\"" + cls + "\" has no pointer handler \"" + handler + "\"");
    // Reached only when the handler was found, so a name that failed is never remembered.
    registry.addKnownHandler(call);
}

Object& readObject(Build& b, const json& j, const Place& p, Object* parent);

void readBindings(Build& b, Object& o, const json& list, const Place& p) {
    if (!list.is_array()) p.fail("expected a list of bindings");
    for (size_t i = 0; i < list.size(); ++i) {
        Place pi = p[i];
        const json& bj = list[i];
        onlyKeys(bj, pi, {"on", "call", "target", "seconds"});
        std::string on = text(bj.value("on", json()), pi / "on");
        PointerBinding bnd;
        if (on == "press") bnd.event = PointerEvent::Press;
        else if (on == "release") bnd.event = PointerEvent::Release;
        else if (on == "tap") bnd.event = PointerEvent::Tap;
        else if (on == "hold") bnd.event = PointerEvent::Hold;
        else (pi / "on").fail("expected \"press\", \"release\", \"tap\" or \"hold\", found \"" + on + "\"");
        if (bnd.event == PointerEvent::Hold) {
            // A hold has no default time; the other events take no notice of "seconds".
            if (!bj.contains("seconds")) (pi / "seconds").fail("a hold needs its seconds");
            bnd.holdSeconds = num(bj["seconds"], At{pi, "seconds"});
        }
        std::string call = text(bj.value("call", json()), pi / "call");
        checkHandlerName(b.registry, call, pi / "call");
        bnd.handlerName = call;
        o.bindings().push_back(std::move(bnd));
        // The target may be an object that does not exist yet, so the handler stays unset until
        // finishBuild(). The pointer to bj leads into the content itself and not into a copy, and
        // so it lasts until then.
        b.bindings.push_back({o.ref(), o.bindings().size() - 1, &bj, pi});
    }
}

// Sets only what the content gives, which lets readObject() run it over a placed template and
// leave the template's own values where the copy says nothing.
void applyPlacement(Object& o, const json& j, const Place& p) {
    if (const json* v = member(j, "position")) o.setLocalPosition(vec3(*v, p / "position", 0));
    if (j.contains("rotation")) {
        const json& r = j["rotation"];
        // A single number turns the object about z: 30 gives (0, 0, 30).
        if (r.is_number()) o.setLocalEuler({0, 0, num(r, p / "rotation")});
        else o.setLocalEuler(vec3(r, p / "rotation", 0));
    }
    if (j.contains("scale")) {
        const json& s = j["scale"];
        // A single number scales both ways and leaves the depth: 2 gives (2, 2, 1).
        if (s.is_number()) o.setLocalScale({num(s, p / "scale"), num(s, p / "scale"), 1});
        else o.setLocalScale(vec3(s, p / "scale", 1));
    }
    if (const json* v = member(j, "active")) o.setActive(boolean(*v, At{p, "active"}));
}

// A template's animators are read at its first clone; every later clone shares what was read.
std::shared_ptr<const AnimatorData> animatorData(Build& b, const json& j, const Place& p) {
    // Objects of the scene belong to no template and are read afresh each time.
    if (!b.from) return readAnimatorData(b.scene, b.registry, j, p);
    // The key is the address of the animator's JSON in the template's definition, so that
    // definition must stay where it is and unchanged while the template lives. For templates that
    // loadScene() reads, the first clone is made in checkTemplates().
    auto& known = b.from->animators[&j];
    if (!known) known = readAnimatorData(b.scene, b.registry, j, p);
    return known;
}

// The templates being built, outermost first: one that places itself, directly or through others,
// would recurse without end.
std::vector<const Template*> instantiating;

// First pass, for one object and what hangs under it. An object is made before its children, and
// its behaviours are queued before theirs, so finishBuild() fills fields and calls onCreate() from
// the parent downwards.
Object& readObject(Build& b, const json& j, const Place& p, Object* parent) {
    onlyKeys(j, p, {"name", "template", "tag", "layer", "active", "position", "rotation", "scale", "sprite", "collider",
                    "body", "audio", "animator", "particles", "behaviours", "bindings", "children", "comment",
                    "upright"});
    if (j.contains("template")) {
        // A placed copy of a template; only its placement, name and active flag may differ.
        std::string name = text(j["template"], At{p, "template"});
        const Template* t = b.scene.resources().findTemplate(name);
        if (!t) (p / "template").fail("no template \"" + name + "\"");
        // `instantiating` holds the templates whose build is still going on. If a places b and b
        // places a, it holds a and b when a turns up again, and the message lists "a -> b -> a".
        if (auto at = std::find(instantiating.begin(), instantiating.end(), t); at != instantiating.end()) {
            std::string cycle;
            for (auto i = at; i != instantiating.end(); ++i) cycle += (*i)->name + " -> ";
            (p / "template").fail("templates place each other without end: " + cycle + name);
        }
        for (auto& [k, v] : j.items())
            if (k != "template" && k != "name" && k != "position" && k != "rotation" && k != "scale" && k != "active" && k != "comment")
                (p / k).fail("a placed template may only set name, position, rotation, scale and active");
        // The clone comes back finished, with its fields filled and onCreate() already called.
        // Parent, placement and name of the copy follow after that, so onCreate() in a placed
        // template does not see them yet.
        Object& o = instantiateTemplate(b.scene, *t, nullptr, nullptr);
        if (parent) o.setParent(parent, false);
        // The template's own position holds unless the copy gives another, so this has to come
        // before applyPlacement().
        o.setLocalPosition(t->position);
        applyPlacement(o, j, p);
        // instantiateTemplate() has named it with "(Clone)" at the end. A placed copy goes by the
        // name in the content, or by the plain name of its template, so paths can refer to it.
        o.setName(j.contains("name") ? text(j["name"], At{p, "name"}) : t->name);
        return o;
    }
    if (!j.contains("name")) p.fail("every object needs a name");
    std::string name = text(j["name"], At{p, "name"});
    Object& o = b.scene.create(name, parent);
    b.created.push_back(&o);
    // The first object made in a build is the root that paths in a template may not leave.
    if (!b.root) b.root = &o;
    if (const json* v = member(j, "tag")) o.setTag(text(*v, At{p, "tag"}));
    if (const json* v = member(j, "layer")) o.setLayer(layerAt(*v, At{p, "layer"}));
    applyPlacement(o, j, p);
    if (const json* v = member(j, "upright")) o.setUpright(boolean(*v, At{p, "upright"}));
    if (const json* v = member(j, "sprite")) readSprite(b.scene, o, *v, At{p, "sprite"});
    if (const json* v = member(j, "collider")) readCollider(o, *v, At{p, "collider"});
    if (const json* v = member(j, "body")) readBody(o, *v, At{p, "body"});
    if (const json* v = member(j, "audio")) readAudio(b.scene, o, *v, At{p, "audio"});
    // Only the data is set here; the way from an event to its handler is added in finishBuild(),
    // through `created`.
    if (const json* v = member(j, "animator")) o.addAnimator(std::make_unique<Animator>(animatorData(b, *v, At{p, "animator"})));
    if (const json* v = member(j, "particles")) readParticles(b.scene, o, *v, At{p, "particles"});
    if (j.contains("behaviours")) {
        const json& list = j["behaviours"];
        if (!list.is_array()) (p / "behaviours").fail("expected a list of behaviours");
        for (size_t i = 0; i < list.size(); ++i) {
            Place pi = (p / "behaviours")[i];
            onlyKeys(list[i], pi, {"class", "fields", "enabled"});
            std::string cls = text(list[i].value("class", json()), pi / "class");
            auto beh = b.registry.make(cls);
            if (!beh) (pi / "class").fail("no behaviour class \"" + cls + "\"");
            if (list[i].contains("enabled")) beh->setEnabled(boolean(list[i]["enabled"], At{pi, "enabled"}));
            Behaviour& added = o.addBehaviour(std::move(beh));
            static const json noFields = json::object();
            // noFields is a static and const so that both branches are lvalues of one type and
            // `fields` refers to the content itself. Its address is kept in Pending; with a
            // temporary in its place it would be dangling by the second pass.
            const json& fields = list[i].contains("fields") ? list[i]["fields"] : noFields;
            if (!fields.is_object()) (pi / "fields").fail("expected an object of fields");
            b.behaviours.push_back({&added, &fields, pi / "fields", pi});
        }
    }
    if (const json* v = member(j, "bindings")) readBindings(b, o, *v, At{p, "bindings"});
    if (j.contains("children")) {
        const json& list = j["children"];
        if (!list.is_array()) (p / "children").fail("expected a list of objects");
        for (size_t i = 0; i < list.size(); ++i) readObject(b, list[i], (p / "children")[i], &o);
    }
    return o;
}

// Second pass: fields may refer to any object of the tree (or scene), so they are filled once all exist.
void finishBuild(Build& b) {
    for (auto& pend : b.behaviours) {
        // The order is fixed: describe() takes the declared fields through the filler, and only
        // then can finish() tell which ones in the content were not asked for.
        FieldFiller filler(b, *pend.behaviour, *pend.fields, pend.place, pend.owner);
        pend.behaviour->describe(filler);
        filler.finish();
    }
    for (auto& pb : b.bindings) {
        Object* o = pb.object.get();
        Object* target = nullptr;
        if (pb.def->contains("target")) target = resolvePath(b, *o, text((*pb.def)["target"], At{pb.place, "target"}), pb.place / "target");
        PointerBinding& bnd = o->bindings()[pb.index];
        std::string call = bnd.handlerName;
        // "Door.Open" splits into the class "Door" and the handler "Open". The dot is there, since
        // checkHandlerName() let the name pass in the first pass.
        std::string cls = call.substr(0, call.find('.')), handler = call.substr(call.find('.') + 1);
        ObjectRef self = pb.object, tgt = target ? ObjectRef(target) : ObjectRef();
        // Kept apart from tgt because a destroyed target reads as null, which bindingReceiver()
        // would take for no target and then try the object itself.
        bool hasTarget = target != nullptr;
        Scene* scene = &b.scene;
        // Receiver and handler are looked up anew at each event. The closure holds references that
        // can be asked whether their object still lives, so a behaviour that is gone or switched
        // off by then is skipped.
        bnd.handler = [scene, self, tgt, hasTarget, cls, handler] {
            if (hasTarget && !tgt.alive()) return;
            Behaviour* r = bindingReceiver(*scene, self.get(), tgt.get(), cls);
            if (!r || !r->enabled()) return;
            if (auto fn = findHandler(*r, handler)) fn();
        };
    }
    for (Object* o : b.created) {
        if (!o->animator()) continue;
        // An animation event calls a handler of a behaviour on the animator's own object (or the
        // scene's one behaviour of that class); a missing or switched-off receiver is skipped.
        Scene* scene = &b.scene;
        ObjectRef self = o;
        o->animator()->callHandler = [scene, self](const std::string& call) {
            std::string cls = call.substr(0, call.find('.')), handler = call.substr(call.find('.') + 1);
            Behaviour* r = bindingReceiver(*scene, self.get(), nullptr, cls);
            if (!r || !r->enabled()) return;
            if (auto fn = findHandler(*r, handler)) fn();
        };
    }
    // Comes last, in a loop of its own, so that the first onCreate() already finds the fields and
    // handlers of the whole build in place.
    for (auto& pend : b.behaviours) pend.behaviour->onCreate();
}

// Builds the value as the parser reads, keeping where it is so that a fault names its place; the
// depth is limited here so that nothing after (reading, building, the place strings) can recurse
// without bound. A key met twice is found in the object being built, where the keys so far are.
struct ParseLevel {
    // Stays valid while the level is open: the array above it grows, and so may move its elements,
    // only after this level is closed, and the entries of an object do not move at all.
    json* value;
    size_t index = 0;    // of the next element, in an array
    bool keyed = false;  // an object that has had a key
    std::string key;     // its last
};
// Receives the events of nlohmann's SAX parser. Each returns true to go on; a fault leaves by an
// exception and never by returning false.
struct ContentBuilder {
    explicit ContentBuilder(const std::string& f) : file(f) {}
    const std::string& file;
    json root;
    std::vector<ParseLevel> levels;
    json* slot = nullptr;  // where an object's next value goes, set by its key

    // Puts the place together from the open levels: an object with the last key "objects", an
    // array at index 2 and an object with the last key "name" give "objects[2].name". An object
    // that has had no key yet adds nothing.
    Place place() const {
        Place p{file, ""};
        for (const ParseLevel& l : levels) {
            if (!l.value->is_object()) p = p[l.index];
            else if (l.keyed) p = p / l.key;
        }
        return p;
    }
    // Stores a finished or just opened value where it belongs and returns its address, which
    // open() needs for the new level. In an object that is the slot set by key(), as JSON has a
    // key before each value there.
    json* put(json&& v) {
        if (levels.empty()) {
            root = std::move(v);
            return &root;
        }
        ParseLevel& l = levels.back();
        if (l.value->is_object()) {
            *slot = std::move(v);
            return slot;
        }
        auto& arr = l.value->get_ref<json::array_t&>();
        arr.push_back(std::move(v));
        return &arr.back();
    }
    bool open(json&& empty) {
        // Tested before the new level is added: with kMaxContentDepth levels open, one more is
        // refused, so that number itself is still allowed.
        if (levels.size() >= kMaxContentDepth)
            place().fail("nested more than " + std::to_string(kMaxContentDepth) + " levels deep");
        json* at = put(std::move(empty));
        levels.push_back({at, 0, false, {}});
        return true;
    }
    // A closed object or array is itself a finished value of the level above, so that level's
    // index moves on here and not in open(). Faults inside it are thus told under its own index.
    bool close() {
        levels.pop_back();
        return done();
    }
    // An array's index counts the values finished in it.
    bool done() {
        if (!levels.empty() && !levels.back().value->is_object()) ++levels.back().index;
        return true;
    }
    bool scalar(json&& v) {
        put(std::move(v));
        return done();
    }

    bool null() { return scalar(json(nullptr)); }
    bool boolean(bool v) { return scalar(json(v)); }
    bool number_integer(json::number_integer_t v) { return scalar(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return scalar(json(v)); }
    bool number_float(json::number_float_t v, const std::string&) { return scalar(json(v)); }
    bool string(std::string& v) { return scalar(json(std::move(v))); }
    // Part of the interface the parser asks for; JSON text has no binary values.
    bool binary(json::binary_t& v) { return scalar(json(json::binary_t(std::move(v)))); }
    bool start_object(size_t) { return open(json::object()); }
    bool end_object() { return close(); }
    bool start_array(size_t) { return open(json::array()); }
    bool end_array() { return close(); }
    bool key(std::string& k) {
        ParseLevel& l = levels.back();
        // Copied before try_emplace() may move the text out of k, because the message about a
        // repeated key and later places need it.
        l.key = k;
        l.keyed = true;
        auto& obj = l.value->get_ref<json::object_t&>();
        // Puts a null under the key at once, and put() later writes the value over it through
        // `slot`. A key that is already there is not replaced, which is how a repeat is noticed.
        auto [it, fresh] = obj.try_emplace(std::move(k));
        if (!fresh) place().fail("the key \"" + l.key + "\" appears twice");
        slot = &it->second;
        return true;
    }
    // A template, so that the exception is thrown as the type it has: parseContentJson() treats a
    // parse_error in one way and others, such as a number that overflows, in another.
    template <class Exception> bool parse_error(size_t, const std::string&, const Exception& e) { throw e; }
};

// Faults inside the file are told under `name`, its place in the assets folder, as all others are.
json readJsonFile(const std::string& file, const std::string& name) {
    std::string text;
    uint64_t size = 0;
    switch (readWholeFile(file, text, kMaxContentBytes, &size)) {
        case FileRead::Read: break;
        case FileRead::TooLarge:
            throw ContentError(name + ": is " + std::to_string(size) + " bytes; a content file may be at most " +
                               std::to_string(kMaxContentBytes) + "");
        case FileRead::Unreadable:
        // Here the path that was tried is told, not the name within the assets folder.
        case FileRead::NotAFile: throw ContentError(file + ": cannot be read");
    }
    return parseContentJson(text, name);
}

}  // namespace

json parseContentJson(const std::string& text, const std::string& file) {
    // A NUL would end the text early for some readers and hide what follows it.
    if (size_t nul = text.find('\0'); nul != std::string::npos) {
        size_t line = size_t(std::count(text.begin(), text.begin() + long(nul), '\n')) + 1;
        size_t lineStart = text.rfind('\n', nul);
        size_t column = nul - (lineStart == std::string::npos ? 0 : lineStart + 1) + 1;
        throw ContentError(file + ": a NUL byte at line " + std::to_string(line) + ", column " + std::to_string(column));
    }
    // Declared outside the try so that its open levels are still there in the second catch, which
    // asks it for the place. A parse_error needs no place, as its text already has line and
    // column.
    ContentBuilder builder(file);
    try {
        json::sax_parse(text, &builder);
        return std::move(builder.root);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // nlohmann's text starts with "[json.exception.parse_error.101] parse error at line 3, column 5: ..."
        size_t at = what.find("parse error");
        throw ContentError(file + ": " + excerptQuoted(at == std::string::npos ? what : what.substr(at)));
    } catch (const json::exception& e) {
        // A number beyond a double's range: "[json.exception.out_of_range.406] number overflow parsing '1e309'".
        std::string what = e.what();
        // Skips the library's tag: what follows "] " is "number overflow parsing '1e309'". If
        // there is no such mark the whole text is kept.
        size_t at = what.find("] ");
        builder.place().fail(at == std::string::npos ? what : what.substr(at + 2));
    }
}

namespace {

// Builds every template once in a scene of its own, so a template's faults (a missing field, a
// resource its behaviours need) stop the start rather than the first clone, which may come only
// at night or in winter. The trial has its own silent audio and an in-memory store: nothing it
// does reaches the live scene, the sound log or the saved state.
void checkTemplates(Scene& scene, const std::vector<fs::path>& files) {
    // The trial scene is declared after the audio and the store it is given, so it is destroyed
    // before them.
    SilentAudio silent;
    Audio quiet(silent);
    Store scratch;
    Scene trial(scene.resources(), quiet, scratch);
    // The stem of the file is the name under which loadScene() registered the template. They must
    // all be registered first, as one template may place or name another that comes later in the
    // list.
    for (auto& f : files) trial.instantiate(*scene.resources().findTemplate(f.stem().string()));
}

}  // namespace

Object& buildObject(Scene& scene, const BehaviourRegistry& registry, const json& def, const std::string& file, Object* parent) {
    // inTemplate stays false, so paths with a leading slash may reach objects of the scene. With
    // no template in `from`, nothing is remembered by the address of its JSON, and def is needed
    // only until this returns.
    Build b{scene, registry};
    Object& o = readObject(b, def, Place{file, ""}, parent);
    finishBuild(b);
    return o;
}

Object& instantiateTemplate(Scene& scene, const Template& t, const Vec3* position, const Vec3* euler) {
    // Leaves the list in its destructor, so a ContentError thrown halfway does not keep the
    // template marked as being built.
    struct Entered {
        explicit Entered(const Template& t) { instantiating.push_back(&t); }
        ~Entered() { instantiating.pop_back(); }
    } entered(t);
    Build b{scene, *t.registry};
    b.inTemplate = true;
    b.from = &t;
    Object& o = readObject(b, t.def, Place{t.file, ""}, nullptr);
    // Name and placement are set between the two passes, so onCreate() already sees where the
    // clone stands. A null position or rotation keeps what the definition gives.
    o.setName(t.name + "(Clone)");
    if (position) o.setPosition(*position);
    if (euler) o.setEuler(*euler);
    finishBuild(b);
    return o;
}

void loadScene(Scene& scene, const BehaviourRegistry& registry, const std::string& sceneFile) {
    Resources& res = scene.resources();
    // Templates first: the scene's fields refer to them by name.
    fs::path tdir = fs::path(res.dir()) / "templates";
    std::vector<fs::path> files;
    // With an error code the look at the folder does not throw: a missing one just means there are
    // no templates.
    std::error_code ec;
    if (fs::is_directory(tdir, ec))
        for (auto& e : fs::directory_iterator(tdir, ec))
            if (e.path().extension() == ".json") files.push_back(e.path());
    // A directory is listed in no fixed order. Sorted, the templates are read and tried in the
    // same order everywhere, and so the same fault is told first.
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
        auto t = std::make_unique<Template>();
        // "templates/nut.json" gives the template "nut", told in errors as "templates/nut.json".
        t->name = f.stem().string();
        t->file = (fs::path("templates") / f.filename()).string();
        t->def = readJsonFile(f.string(), t->file);
        t->registry = &registry;
        Place p{t->file, ""};
        if (!t->def.is_object()) p.fail("a template is one object");
        // Kept beside the definition because readObject() starts a placed copy from it.
        if (t->def.contains("position")) t->position = vec3(t->def["position"], p / "position", 0);
        if (t->def.contains("rotation")) {
            const json& r = t->def["rotation"];
            t->euler = r.is_number() ? Vec3{0, 0, num(r, p / "rotation")} : vec3(r, p / "rotation", 0);
        }
        // Copied out first: the arguments of a call may be evaluated in any order, so t could be
        // moved away before its name was read.
        std::string name = t->name;
        res.addTemplate(std::move(name), std::move(t));
    }
    // Comes before any object of the scene is made, so a fault in a template stops the load with
    // the scene's file still unread.
    checkTemplates(scene, files);

    std::string file = sceneFile;
    json j = readJsonFile(res.dir() + "/" + file, file);
    Place p{file, ""};
    onlyKeys(j, p, {"camera", "orthoSize", "background", "objects"});
    Build b{scene, registry};
    // The conditional makes a temporary, which the reference keeps alive to the end of the
    // function. The queued fields and bindings point into it, so finishBuild() has to run before
    // this function returns.
    const json& objects = j.contains("objects") ? j["objects"] : json();
    if (!objects.is_array()) (p / "objects").fail("expected a list of objects");
    for (size_t i = 0; i < objects.size(); ++i) {
        // Each top-level object starts a tree of its own.
        b.root = nullptr;
        readObject(b, objects[i], (p / "objects")[i], nullptr);
    }
    b.root = nullptr;
    if (j.contains("camera")) {
        Object* cam = resolvePath(b, *b.created.front(), text(j["camera"], At{p, "camera"}), p / "camera");
        scene.camera().object = cam;
    }
    if (const json* v = member(j, "orthoSize")) scene.camera().orthoSize = num(*v, At{p, "orthoSize"});
    if (const json* v = member(j, "background")) scene.camera().background = color(*v, At{p, "background"});
    // One second pass for the whole scene, so a field may name an object from further down the
    // file. The camera is set by then, so onCreate() of the scene's own behaviours finds it ready;
    // placed templates have had theirs earlier.
    finishBuild(b);
}

}  // namespace wl
