// glyphs WORDS.json OUTDIR: makes the sprites of the words file (see glyph_lib.h) in OUTDIR.
#include <iostream>
#include <string>
#include <vector>

#include "glyph_lib.h"

int main(int argc, char** argv) {
    return glyphs::run(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr);
}
