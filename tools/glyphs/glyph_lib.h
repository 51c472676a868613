#pragma once
// Turns short texts into SVG sprites at build time: each text's glyphs, taken from a font file,
// become filled paths, so the toy carries only the outlines it shows and no font at all (its
// rasteriser draws paths, not <text>).
//
// Words file: {"fonts": {"id": {"file": path, "package": name}}, "sets": [set, ...]}. A set:
//   font (an id), size (the em in world units, 100 SVG units each), color ("#RRGGBB"),
//   lineSpacing (between baselines, in ems; 1.2), texts {"sprite name": "text", ...}.
// A text may hold line breaks ("\n"); its lines are centred on each other. Every sprite of a set
// has the same height and baseline, so sprites of one set laid side by side line up as one line
// of type; a sprite is as wide as its text's advance (trailing spaces count). The pivot is the
// centre. Unknown fields are errors, and so is a character the font has no glyph for.
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace glyphs {

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Sprite {
    std::string name;  // the file's name without ".svg"
    std::string svg;
    double width = 0, height = 0;  // SVG units
};

// Every text of the words file as a sprite, in the file's order. `where` names the file in errors.
std::vector<Sprite> render(const nlohmann::json& words, const std::string& where);

// glyphs WORDS.json OUTDIR: writes OUTDIR/NAME.svg for every text and says how many bytes.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace glyphs
