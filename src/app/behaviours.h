#pragma once
#include "platform/registry.h"

namespace wl {

// Every behaviour class the content may name.
void registerBehaviours(BehaviourRegistry& registry);

}  // namespace wl
