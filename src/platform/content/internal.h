#pragma once
// The loader's own headers are for the loader alone: the rest of the program (the behaviours
// above all) sees only content/load.h, and a file outside the platform that reaches in here
// fails to build.
#ifndef WOODLAND_PLATFORM_INTERNAL
#error "the loader's internals are private to the platform library: include platform/content/load.h"
#endif
