// synth RECIPES.json OUTDIR: renders every recipe to OUTDIR/NAME.wav.
#include <iostream>
#include <string>
#include <vector>

#include "synth_lib.h"

int main(int argc, char** argv) {
    return synth::run(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr);
}
