#pragma once
#include "platform/content.h"

namespace wl {

// Every behaviour class the content may name.
void registerBehaviours(BehaviourRegistry& registry);

}  // namespace wl
