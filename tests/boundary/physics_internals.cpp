// Must not compile as a behaviour does: the physics' internals and Box2D behind them are the
// platform's alone.
#include "platform/physics/impl.h"

int boundaryProbe() { return 0; }
