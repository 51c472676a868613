#pragma once
#include "platform/behaviour.h"
#include "platform/scene.h"

namespace wl {

// Plays the toy's short sound effects by name on one shared audio source.
class SoundControl : public Behaviour {
public:
    WL_BEHAVIOUR(SoundControl)
    struct Shared {
        ObjectRef audioSource;  // the object whose audio source plays every effect
        void describe(ClassDescriber& d) const { d.shared("audioSource", audioSource); }
    };
    static Shared& shared(const Scene& scene) { return scene.classState<Shared>(); }
    void describe(Describer& d) override { d.carries(Describer::Needs::Audio); }
    void start() override;

    // Mixed over whatever already plays; many can overlap.
    static void SE(const Scene& scene, const Sound& sound);
    // The source's own clip: a later call cuts this one and starts from the beginning.
    static void SE_only(const Scene& scene, const Sound& sound);
};

}  // namespace wl
