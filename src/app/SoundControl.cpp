#include "SoundControl.h"

#include "platform/audio.h"
#include "platform/resources.h"
#include "platform/scene.h"

namespace wl {

void SoundControl::start() { audioSource = object().audio() ? object().ref() : ObjectRef{}; }

void SoundControl::SE(const std::string& filename) {
    Object* o = audioSource.get();
    if (!o) return;
    Scene& scene = o->scene();
    // The resource cache makes this lookup cheap; a name with no clip plays nothing.
    const AudioClip* clip = scene.resources().clip("audio/" + filename);
    scene.audio().playOneShot(*o->audio(), clip);
}

void SoundControl::SE_only(const std::string& filename) {
    Object* o = audioSource.get();
    if (!o) return;
    Scene& scene = o->scene();
    const AudioClip* clip = scene.resources().clip("audio/" + filename);
    if (!clip) return;
    o->audio()->clip = clip;
    scene.audio().play(*o->audio());
}

}  // namespace wl
