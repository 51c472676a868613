/*
 * Effects play through the object that start registers in the scene's shared state; while there is
 * none, a call does nothing.
 */
#include "SoundControl.h"

#include "platform/audio.h"
#include "platform/scene.h"

namespace wl {

void SoundControl::start() { shared(scene()).audioSource = object().ref(); }

void SoundControl::SE(const Scene& scene, const Sound& sound) {
    Object* o = shared(scene).audioSource.get();
    if (!o) return;
    o->scene().audio().playOneShot(*o->audio(), sound.clip);
}

void SoundControl::SE_only(const Scene& scene, const Sound& sound) {
    Object* o = shared(scene).audioSource.get();
    // With no clip given, the source keeps the one it has.
    if (!o || !sound.clip) return;
    o->audio()->clip = sound.clip;
    o->scene().audio().play(*o->audio());
}

}  // namespace wl
