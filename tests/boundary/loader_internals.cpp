// Must not compile as a behaviour does: the loader's internals are the platform's alone.
#include "platform/content/json.h"

int boundaryProbe() { return 0; }
