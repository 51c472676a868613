#pragma once
#include <string>

#include "platform/behaviour.h"

namespace wl {

// Plays the toy's short sound effects by name on one shared audio source.
class SoundControl : public Behaviour {
public:
    WL_BEHAVIOUR(SoundControl)
    static void describeClass(ClassDescriber& d) { d.shared("audioSource", audioSource); }
    void start() override;

    // Mixed over whatever already plays; many can overlap.
    static void SE(const std::string& filename);
    // The source's own clip: a later call cuts this one and starts from the beginning.
    static void SE_only(const std::string& filename);

    static inline ObjectRef audioSource;  // the object whose audio source plays every effect
};

}  // namespace wl
