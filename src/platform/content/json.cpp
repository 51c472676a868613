#include "json.h"

#include <algorithm>

#include "../excerpt.h"
#include "../layers.h"
#include "../resources.h"
#include "load.h"

namespace wl::content {

Place Place::operator/(std::string_view key) const {
    std::string k = excerpt(key);
    if (at.empty()) return {file, std::move(k)};
    std::string to;
    to.reserve(at.size() + 1 + k.size());
    to.append(at).append(1, '.').append(k);
    return {file, std::move(to)};
}

Place Place::operator[](size_t i) const { return {file, at + "[" + std::to_string(i) + "]"}; }

void Place::fail(const std::string& what) const {
    // Deep places keep their start and their end.
    std::string where = at.size() <= 200 ? at : at.substr(0, 80) + "..." + at.substr(at.size() - 100);
    throw ContentError(std::string(file) + ": " + (where.empty() ? "" : where + ": ") + excerptQuoted(what));
}

const json* member(const json& j, std::string_view key) {
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

const char* typeName(const json& j) { return j.type_name(); }

Color color(const json& j, const Place& p) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        unsigned v = 0;
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#' ||
            s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
            p.fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + s + "\"");
        v = unsigned(std::stoul(s.substr(1), nullptr, 16));
        if (s.size() == 7) v = (v << 8) | 0xFF;
        return {float((v >> 24) & 255) / 255, float((v >> 16) & 255) / 255, float((v >> 8) & 255) / 255,
                float(v & 255) / 255};
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) p.fail("expected a colour [r, g, b, a] or \"#RRGGBB\"");
    Color c{number(j[0], p[0]), number(j[1], p[1]), number(j[2], p[2]), j.size() == 4 ? number(j[3], p[3]) : 1.0f};
    for (float v : {c.r, c.g, c.b, c.a})
        if (v < 0 || v > 1) p.fail("colour channels run from 0 to 1");
    return c;
}

int layerAt(const json& j, const Place& p) {
    if (j.is_string()) {
        std::string name = j.get<std::string>();
        int l = layer::byName(name);
        if (l < 0) p.fail("no layer named \"" + name + "\" (named layers: default, ignoreQueries, nuts, branches, heldSnowball)");
        return l;
    }
    int l = wholeNumber(j, p);
    if (l < 0 || l >= layer::kCount) p.fail("layers run from 0 to 31");
    return l;
}

void onlyKeys(const json& j, const Place& p, std::initializer_list<std::string_view> keys) {
    if (!j.is_object()) p.fail(std::string("expected an object, found ") + typeName(j));
    for (auto& item : j.get_ref<const json::object_t&>()) {
        const std::string& k = item.first;
        if (std::none_of(keys.begin(), keys.end(), [&](std::string_view key) { return k == key; }))
            p.fail("unknown key \"" + k + "\"");
    }
}

namespace {

// Builds the value as the parser reads, keeping where it is so that a fault names its place; the
// depth is limited here so that nothing after (reading, building, the place strings) can recurse
// without bound. A key met twice is found in the object being built, where the keys so far are.
struct ParseLevel {
    json* value;
    size_t index = 0;    // of the next element, in an array
    bool keyed = false;  // an object that has had a key
    std::string key;     // its last
};
struct ContentBuilder {
    explicit ContentBuilder(const std::string& f) : file(f) {}
    const std::string& file;
    json root;
    std::vector<ParseLevel> levels;
    json* slot = nullptr;  // where an object's next value goes, set by its key

    Place place() const {
        Place p{file, ""};
        for (const ParseLevel& l : levels) {
            if (!l.value->is_object()) p = p[l.index];
            else if (l.keyed) p = p / l.key;
        }
        return p;
    }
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
        if (levels.size() >= kMaxContentDepth)
            place().fail("nested more than " + std::to_string(kMaxContentDepth) + " levels deep");
        json* at = put(std::move(empty));
        levels.push_back({at, 0, false, {}});
        return true;
    }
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
    bool binary(json::binary_t& v) { return scalar(json(json::binary_t(std::move(v)))); }
    bool start_object(size_t) { return open(json::object()); }
    bool end_object() { return close(); }
    bool start_array(size_t) { return open(json::array()); }
    bool end_array() { return close(); }
    bool key(std::string& k) {
        ParseLevel& l = levels.back();
        l.key = k;
        l.keyed = true;
        auto& obj = l.value->get_ref<json::object_t&>();
        auto [it, fresh] = obj.try_emplace(std::move(k));
        if (!fresh) place().fail("the key \"" + l.key + "\" appears twice");
        slot = &it->second;
        return true;
    }
    template <class Exception> bool parse_error(size_t, const std::string&, const Exception& e) { throw e; }
};

}  // namespace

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
        case FileRead::NotAFile: throw ContentError(file + ": cannot be read");
    }
    return parseContentJson(text, name);
}

}  // namespace wl::content

namespace wl {

nlohmann::json parseContentJson(const std::string& text, const std::string& file) {
    // A NUL would end the text early for some readers and hide what follows it.
    if (size_t nul = text.find('\0'); nul != std::string::npos) {
        size_t line = size_t(std::count(text.begin(), text.begin() + long(nul), '\n')) + 1;
        size_t lineStart = text.rfind('\n', nul);
        size_t column = nul - (lineStart == std::string::npos ? 0 : lineStart + 1) + 1;
        throw ContentError(file + ": a NUL byte at line " + std::to_string(line) + ", column " + std::to_string(column));
    }
    content::ContentBuilder builder(file);
    try {
        nlohmann::json::sax_parse(text, &builder);
        return std::move(builder.root);
    } catch (const nlohmann::json::parse_error& e) {
        std::string what = e.what();
        // nlohmann's text starts with "[json.exception.parse_error.101] parse error at line 3, column 5: ..."
        size_t at = what.find("parse error");
        throw ContentError(file + ": " + excerptQuoted(at == std::string::npos ? what : what.substr(at)));
    } catch (const nlohmann::json::exception& e) {
        // A number beyond a double's range: "[json.exception.out_of_range.406] number overflow parsing '1e309'".
        std::string what = e.what();
        size_t at = what.find("] ");
        builder.place().fail(at == std::string::npos ? what : what.substr(at + 2));
    }
}

}  // namespace wl
