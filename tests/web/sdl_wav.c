/* Decodes two WAV files with SDL's own loader, as the toy's mixer does, and prints how many bytes
   of samples each gave and the second's signal-to-noise ratio against the first:
     sdl_wav ORIGINAL.wav CONVERTED.wav [exact]
   "exact" sets the hint that makes SDL go by the fact chunk's length, as the web build does. */
#include <SDL.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    if (argc < 3) { fprintf(stderr, "usage: sdl_wav ORIGINAL.wav CONVERTED.wav [exact]\n"); return 2; }
    if (argc > 3 && strcmp(argv[3], "exact") == 0) SDL_SetHint(SDL_HINT_WAVE_FACT_CHUNK, "truncate");
    SDL_AudioSpec a, b;
    Uint8 *pa, *pb;
    Uint32 la, lb;
    if (!SDL_LoadWAV(argv[1], &a, &pa, &la)) { fprintf(stderr, "%s: %s\n", argv[1], SDL_GetError()); return 1; }
    if (!SDL_LoadWAV(argv[2], &b, &pb, &lb)) { fprintf(stderr, "%s: %s\n", argv[2], SDL_GetError()); return 1; }
    if (a.format != AUDIO_S16LSB || b.format != AUDIO_S16LSB || a.channels != b.channels || a.freq != b.freq) {
        fprintf(stderr, "different formats\n");
        return 1;
    }
    double signal = 0, noise = 0;
    const Sint16 *x = (const Sint16 *)pa, *y = (const Sint16 *)pb;
    for (Uint32 i = 0; i < la / 2 && i < lb / 2; ++i) {
        signal += (double)x[i] * x[i];
        noise += ((double)x[i] - y[i]) * ((double)x[i] - y[i]);
    }
    printf("%u %u %.2f\n", la, lb, noise > 0 ? 10 * log10(signal / noise) : 999.0);
    SDL_FreeWAV(pa);
    SDL_FreeWAV(pb);
    return 0;
}
