#pragma once
// Reading content JSON with places: every value read from a file keeps where it came from
// ("templates/nut.json: children[0].sprite.name"), so a fault is told as one line naming the file,
// the place inside it and what is wrong. The readers here check types and ranges; nothing above
// them looks at raw JSON without one.
#include "internal.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "../math.h"

namespace wl::content {

using nlohmann::json;

// Where we are in a file. Keys come from the file, so each is kept as a short printable excerpt:
// a key of a megabyte or with a newline in it still gives one short line. A place lives only
// while its file is being read or built, so it names the file without a copy.
struct Place {
    std::string_view file;
    std::string at;
    Place operator/(std::string_view key) const;
    Place operator[](size_t i) const;
    [[noreturn]] void fail(const std::string& what) const;
};

// A place one key below another, put together only when a fault is told there: most values read
// are fine, and their places would cost a string each.
struct At {
    const Place& parent;
    const char* key;
    Place place() const { return parent / key; }
    operator Place() const { return place(); }  // NOLINT: stands for the place it names
    Place operator[](size_t i) const { return place()[i]; }
    [[noreturn]] void fail(const std::string& what) const { place().fail(what); }
};

// The value under `key`, or null: one look-up where contains() and then [] would make two.
const json* member(const json& j, std::string_view key);

const char* typeName(const json& j);

// Every number we keep is a float: one beyond a float's range would become an infinity and spread
// NaN through the transforms and the camera. P is a Place or an At.
template <class P> float number(const json& j, const P& p) {
    if (!j.is_number()) p.fail(std::string("expected a number, found ") + typeName(j));
    double v = j.get<double>();
    if (!std::isfinite(v) || std::fabs(v) > double(FLT_MAX))
        p.fail("the number " + j.dump() + " is out of range (at most 3.4e38 either way)");
    return float(v);
}
template <class P> int wholeNumber(const json& j, const P& p) {
    if (!j.is_number_integer()) p.fail(std::string("expected a whole number, found ") + typeName(j));
    bool fits = j.is_number_unsigned() ? j.get<uint64_t>() <= uint64_t(INT_MAX)
                                       : j.get<int64_t>() >= INT_MIN && j.get<int64_t>() <= INT_MAX;
    if (!fits)
        p.fail("the whole number " + j.dump() + " is out of range (" + std::to_string(INT_MIN) + " to " +
               std::to_string(INT_MAX) + ")");
    return j.get<int>();
}
template <class P> bool boolean(const json& j, const P& p) {
    if (!j.is_boolean()) p.fail(std::string("expected true or false, found ") + typeName(j));
    return j.get<bool>();
}
// A NUL in a name would name one thing here and another to the file system.
template <class P> std::string text(const json& j, const P& p) {
    if (!j.is_string()) p.fail(std::string("expected a string, found ") + typeName(j));
    const std::string& s = j.get_ref<const std::string&>();
    if (s.find('\0') != std::string::npos) p.fail("a NUL character in \"" + s + "\"");
    return s;
}
template <class P> Vec2 vec2(const json& j, const P& p) {
    if (!j.is_array() || j.size() != 2) p.fail("expected [x, y]");
    return {number(j[0], p[0]), number(j[1], p[1])};
}
template <class P> Vec3 vec3(const json& j, const P& p, float defaultZ) {
    if (!j.is_array() || (j.size() != 2 && j.size() != 3)) p.fail("expected [x, y] or [x, y, z]");
    return {number(j[0], p[0]), number(j[1], p[1]), j.size() == 3 ? number(j[2], p[2]) : defaultZ};
}
// "#RRGGBB", "#RRGGBBAA" or [r, g, b(, a)] with channels from 0 to 1.
Color color(const json& j, const Place& p);
// A layer by number (0 to 31) or by one of the names in layers.h.
int layerAt(const json& j, const Place& p);
// An object whose keys are all among `keys`.
void onlyKeys(const json& j, const Place& p, std::initializer_list<std::string_view> keys);

// Reads one content file whole and parses it with places; faults inside it are told under `name`,
// its place in the assets folder.
json readJsonFile(const std::string& file, const std::string& name);

}  // namespace wl::content
