// Compiles as a behaviour does: what the platform offers it.
#include "platform/content/load.h"
#include "platform/physics.h"
#include "platform/scene.h"

int boundaryProbe() { return 0; }
