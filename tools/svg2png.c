/* Rasterises an SVG with the same loader the toy uses (SDL2_image), so art can be checked by eye.
   usage: svg2png IN.svg OUT.png WIDTH HEIGHT */
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char **argv) {
    if (argc != 5) { fprintf(stderr, "usage: svg2png IN.svg OUT.png WIDTH HEIGHT\n"); return 2; }
    SDL_RWops *rw = SDL_RWFromFile(argv[1], "rb");
    if (!rw) { fprintf(stderr, "%s: %s\n", argv[1], SDL_GetError()); return 2; }
    SDL_Surface *s = IMG_LoadSizedSVG_RW(rw, atoi(argv[3]), atoi(argv[4]));
    SDL_RWclose(rw);
    if (!s) { fprintf(stderr, "%s: %s\n", argv[1], IMG_GetError()); return 2; }
    if (IMG_SavePNG(s, argv[2]) != 0) { fprintf(stderr, "%s: %s\n", argv[2], IMG_GetError()); return 2; }
    SDL_FreeSurface(s);
    return 0;
}
