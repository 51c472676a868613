#include "glyph_lib.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include <nlohmann/json.hpp>

namespace glyphs {
namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& where, const std::string& what) { throw Error(where + ": " + what); }

void onlyKeys(const json& j, const std::string& where, std::initializer_list<const char*> keys) {
    if (!j.is_object()) fail(where, "expected an object");
    for (auto& item : j.items()) {
        const std::string& k = item.key();  // a plain name: older clang cannot capture a structured binding
        if (std::find_if(keys.begin(), keys.end(), [&](const char* key) { return k == key; }) == keys.end())
            fail(where, "unknown field \"" + k + "\"");
    }
}

const json& required(const json& j, const char* key, const std::string& where) {
    if (!j.contains(key)) fail(where, "needs \"" + std::string(key) + "\"");
    return j[key];
}

std::string text(const json& j, const std::string& where) {
    if (!j.is_string()) fail(where, "expected a string");
    return j.get<std::string>();
}

double number(const json& j, const std::string& where, double lo, double hi) {
    if (!j.is_number()) fail(where, "expected a number");
    double v = j.get<double>();
    if (!(v >= lo && v <= hi)) fail(where, "expected a number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return v;
}

// The code points of a UTF-8 string, split at line breaks.
std::vector<std::vector<char32_t>> lines(const std::string& s, const std::string& where) {
    std::vector<std::vector<char32_t>> out(1);
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + size_t(extra) >= s.size()) fail(where, "is not UTF-8");
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((d >> 6) != 2) fail(where, "is not UTF-8");
            cp = (cp << 6) | (d & 0x3F);
        }
        i += size_t(extra) + 1;
        if (cp == U'\n') out.emplace_back();
        else out.back().push_back(cp);
    }
    return out;
}

std::string codePoint(char32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(cp));
    return buf;
}

// A coordinate to a tenth of an SVG unit: far finer than a pixel at any screen's density.
std::string coord(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", std::round(v * 10) / 10);
    std::string s = buf;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s == "-0" ? "0" : s;
}

struct Font {
    FT_Face face = nullptr;
    std::string family;
    std::string package;
};

class FreeType {
public:
    FreeType() {
        if (FT_Init_FreeType(&lib_)) throw Error("FreeType cannot start");
    }
    ~FreeType() {
        for (auto& [id, f] : fonts_) FT_Done_Face(f.face);
        FT_Done_FreeType(lib_);
    }
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;

    void open(const std::string& id, const std::string& file, const std::string& package, const std::string& where) {
        Font f;
        f.package = package;
        if (FT_New_Face(lib_, file.c_str(), 0, &f.face))
            fail(where, "cannot read the font " + file + " (it comes with the Debian package " + package +
                            ": bash tools/install-deps.sh)");
        if (!FT_IS_SCALABLE(f.face)) {
            FT_Done_Face(f.face);
            fail(where, file + " has no outlines");
        }
        f.family = f.face->family_name ? f.face->family_name : file;
        fonts_[id] = f;
    }
    const Font* find(const std::string& id) const {
        auto it = fonts_.find(id);
        return it == fonts_.end() ? nullptr : &it->second;
    }

private:
    FT_Library lib_ = nullptr;
    std::map<std::string, Font> fonts_;
};

// One glyph placed on a line, in font units with y up and the first line's baseline at 0.
struct Placed {
    FT_UInt glyph;
    double x, y;
};

struct Laid {
    std::string name, source;
    std::vector<Placed> glyphs;
    double width = 0;                        // the widest line's advance
    double inkLeft = 0, inkRight = 0;        // beyond 0 and width where a glyph overhangs
    double inkTop = -1e30, inkBottom = 1e30; // over every glyph; none for a text of spaces
};

FT_Outline& loadOutline(FT_Face face, FT_UInt glyph) {
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        throw Error("glyph " + std::to_string(glyph) + " has no outline");
    return face->glyph->outline;
}

// Lays one text out with the font's advances and kerning, each line centred on the widest.
Laid layOut(const Font& font, const std::string& name, const std::string& source, double lineSpacing,
            const std::string& where) {
    FT_Face face = font.face;
    Laid t;
    t.name = name;
    t.source = source;
    struct Line {
        std::vector<Placed> glyphs;
        double advance = 0;
    };
    std::vector<Line> laid;
    for (const auto& codePoints : lines(source, where)) {
        Line line;
        FT_UInt previous = 0;
        double pen = 0;
        for (char32_t cp : codePoints) {
            FT_UInt g = FT_Get_Char_Index(face, FT_ULong(cp));
            if (g == 0) fail(where, font.family + " has no glyph for " + codePoint(cp));
            if (previous && FT_HAS_KERNING(face)) {
                FT_Vector k{};
                if (!FT_Get_Kerning(face, previous, g, FT_KERNING_UNSCALED, &k)) pen += double(k.x);
            }
            loadOutline(face, g);
            line.glyphs.push_back({g, pen, 0});
            pen += double(face->glyph->metrics.horiAdvance);
            previous = g;
        }
        line.advance = pen;
        t.width = std::max(t.width, pen);
        laid.push_back(std::move(line));
    }
    const double em = face->units_per_EM;
    for (size_t i = 0; i < laid.size(); ++i) {
        double shift = (t.width - laid[i].advance) / 2;
        double baseline = -double(i) * lineSpacing * em;
        for (Placed p : laid[i].glyphs) {
            p.x += shift;
            p.y = baseline;
            FT_BBox box;
            FT_Outline_Get_BBox(&loadOutline(face, p.glyph), &box);
            if (box.xMax > box.xMin) {
                t.inkLeft = std::min(t.inkLeft, p.x + double(box.xMin));
                t.inkRight = std::max(t.inkRight, p.x + double(box.xMax) - t.width);
                t.inkTop = std::max(t.inkTop, p.y + double(box.yMax));
                t.inkBottom = std::min(t.inkBottom, p.y + double(box.yMin));
            }
            t.glyphs.push_back(p);
        }
    }
    return t;
}

// Path data in SVG units for glyph outlines given in font units. Points are rounded to a tenth
// of an SVG unit (far finer than a pixel at any screen's density) and written relative to the
// one before, which keeps the numbers short; deltas between rounded points carry no rounding on.
struct PathWriter {
    std::string d;
    double scale = 1, x0 = 0, top = 0;  // SVG x = (x0 + x) * scale, SVG y = (top - y) * scale
    double dx = 0, dy = 0;              // the glyph's place on the line
    long atX = 0, atY = 0;              // the current point, in tenths
    long startX = 0, startY = 0;        // where the open contour began
    bool open = false;
    char last = 0;                      // the last command written, which may repeat unwritten

    // A number of tenths as short as SVG allows: "12.3", "12", ".5", "-.5", "0".
    void number(long tenths) {
        std::string s = tenths < 0 ? "-" : "";
        long a = std::labs(tenths);
        if (a >= 10 || a == 0) s += std::to_string(a / 10);
        if (a % 10) {
            s += '.';
            s += char('0' + a % 10);
        }
        // A separator only where the two numbers would otherwise run together.
        if (!d.empty() && std::isdigit(static_cast<unsigned char>(d.back())) && s[0] != '-') d += ' ';
        d += s;
    }
    void command(char c) {
        if (c != last) d += c;
        last = c;
    }
    // A segment's points, each relative to where the segment starts, as SVG reads them.
    void points(std::initializer_list<const FT_Vector*> vs) {
        long x = 0, y = 0;
        for (const FT_Vector* v : vs) {
            x = std::lround((x0 + dx + double(v->x)) * scale * 10);
            y = std::lround((top - dy - double(v->y)) * scale * 10);
            number(x - atX);
            number(y - atY);
        }
        atX = x, atY = y;
    }
    static PathWriter& of(void* user) { return *static_cast<PathWriter*>(user); }
    static int moveTo(const FT_Vector* to, void* user) {
        PathWriter& w = of(user);
        if (w.open) {
            w.command('z');
            w.atX = w.startX, w.atY = w.startY;
        }
        w.last = 0;  // a repeated m would be a line
        w.command('m');
        w.points({to});
        w.startX = w.atX, w.startY = w.atY;
        w.last = 'l';  // pairs after an m are lines
        w.open = true;
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* user) {
        of(user).command('l');
        of(user).points({to});
        return 0;
    }
    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
        of(user).command('q');
        of(user).points({control, to});
        return 0;
    }
    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        of(user).command('c');
        of(user).points({c1, c2, to});
        return 0;
    }
};

// The text as it may stand in an XML comment.
std::string commentText(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string(" / ") : std::string(1, c);
    while (out.find("--") != std::string::npos) out.replace(out.find("--"), 2, "- -");
    return out;
}

}  // namespace

std::vector<Sprite> render(const json& words, const std::string& where) {
    onlyKeys(words, where, {"note", "fonts", "sets"});
    FreeType ft;
    const json& fonts = required(words, "fonts", where);
    if (!fonts.is_object()) fail(where + ": fonts", "expected an object");
    for (auto& [id, f] : fonts.items()) {
        std::string at = where + ": fonts." + id;
        if (!f.is_object()) fail(at, "expected an object");
        onlyKeys(f, at, {"file", "package"});
        ft.open(id, text(required(f, "file", at), at + ".file"), text(required(f, "package", at), at + ".package"), at);
    }
    const json& sets = required(words, "sets", where);
    if (!sets.is_array()) fail(where + ": sets", "expected a list");
    std::vector<Sprite> out;
    std::set<std::string> names;
    for (size_t si = 0; si < sets.size(); ++si) {
        std::string at = where + ": sets[" + std::to_string(si) + "]";
        const json& set = sets[si];
        onlyKeys(set, at, {"font", "size", "color", "lineSpacing", "texts"});
        std::string fontId = text(required(set, "font", at), at + ".font");
        const Font* font = ft.find(fontId);
        if (!font) fail(at + ".font", "no font \"" + fontId + "\" in fonts");
        double size = number(required(set, "size", at), at + ".size", 0.05, 10);
        std::string color = text(required(set, "color", at), at + ".color");
        if (!std::regex_match(color, std::regex("#[0-9A-Fa-f]{6}"))) fail(at + ".color", "expected \"#RRGGBB\"");
        double lineSpacing = set.contains("lineSpacing") ? number(set["lineSpacing"], at + ".lineSpacing", 0.5, 4) : 1.2;
        const json& texts = required(set, "texts", at);
        if (!texts.is_object() || texts.empty()) fail(at + ".texts", "expected names and their texts");

        std::vector<Laid> laid;
        for (auto& [name, source] : texts.items()) {
            std::string tat = at + ".texts." + name;
            if (!std::regex_match(name, std::regex("[a-z0-9_]+"))) fail(tat, "a sprite's name is lower case letters, digits and _");
            if (!names.insert(name).second) fail(tat, "a second sprite of that name");
            laid.push_back(layOut(*font, name, text(source, tat), lineSpacing, tat));
        }
        // One baseline and one height for the whole set, with a little room for the edges' smoothing.
        const double em = font->face->units_per_EM;
        double top = -1e30, bottom = 1e30;
        for (const Laid& t : laid) top = std::max(top, t.inkTop), bottom = std::min(bottom, t.inkBottom);
        if (top < bottom) fail(at + ".texts", "nothing in the set leaves a mark");
        const double pad = 0.04 * em;
        top += pad, bottom -= pad;
        const double scale = size * 100 / em;

        for (const Laid& t : laid) {
            PathWriter w;
            w.scale = scale;
            w.x0 = -t.inkLeft;
            w.top = top;
            FT_Outline_Funcs funcs{&PathWriter::moveTo, &PathWriter::lineTo, &PathWriter::conicTo, &PathWriter::cubicTo, 0, 0};
            for (const Placed& p : t.glyphs) {
                w.dx = p.x;
                w.dy = p.y;
                FT_Outline_Decompose(&loadOutline(font->face, p.glyph), &funcs, &w);
            }
            if (w.open) w.command('z');
            Sprite s;
            s.name = t.name;
            // Whole SVG units, as every sprite has: a browser reads a picture's size in whole pixels.
            s.width = std::ceil((t.width - t.inkLeft + t.inkRight) * scale);
            s.height = std::ceil((top - bottom) * scale);
            std::string W = coord(s.width), H = coord(s.height);
            std::ostringstream svg;
            svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << W << "\" height=\"" << H << "\" viewBox=\"0 0 "
                << W << " " << H << "\" data-pivot=\"0.5 0.5\">\n"
                << "  <!-- \"" << commentText(t.source) << "\" in " << font->family << " (" << font->package << ") -->\n";
            if (!w.d.empty()) svg << "  <path fill=\"" << color << "\" d=\"" << w.d << "\"/>\n";
            svg << "</svg>\n";
            s.svg = svg.str();
            out.push_back(std::move(s));
        }
    }
    return out;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    namespace fs = std::filesystem;
    if (args.size() != 3) {
        err << "usage: glyphs WORDS.json OUTDIR\n";
        return 2;
    }
    const std::string& file = args[1];
    const fs::path dir = args[2];
    try {
        std::ifstream in(file);
        if (!in) throw Error(file + ": cannot be read");
        json words;
        try {
            words = json::parse(in);
        } catch (const json::parse_error& e) {
            throw Error(file + ": " + e.what());
        }
        std::vector<Sprite> sprites = render(words, file);
        fs::create_directories(dir);
        // The folder is this tool's alone: a sprite that is no longer made must not linger in it.
        std::set<std::string> made;
        for (const Sprite& s : sprites) made.insert(s.name + ".svg");
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".svg" && !made.count(entry.path().filename().string())) fs::remove(entry.path());
        size_t bytes = 0;
        for (const Sprite& s : sprites) {
            fs::path p = dir / (s.name + ".svg");
            std::ofstream f(p, std::ios::binary | std::ios::trunc);
            f << s.svg;
            if (!f.flush()) throw Error(p.string() + ": cannot be written");
            bytes += s.svg.size();
        }
        out << "glyphs: " << sprites.size() << " sprites, " << bytes << " bytes, in " << dir.string() << "\n";
        return 0;
    } catch (const std::exception& e) {
        err << "glyphs: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace glyphs
