#include "KoalaControl.h"

#include "app/SoundControl.h"
#include "platform/animator.h"
#include "platform/scene.h"
#include "time/SeasonControl.h"
#include "trees/AnimalPlaces.h"

namespace wl {

void KoalaControl::start() { startRoutine("CHANGE", CHANGE()); }

Routine KoalaControl::CHANGE() { co_await showInWinter(scene(), *santahat); }

void KoalaControl::Click() {
    anim->setTrigger("touch");
    SoundControl::SE(scene(), koalaSound);
}

void KoalaControl::MoveTree() {
    Scene& woodland = scene();
    Camera& cam = woodland.camera();
    // Its own segment and every one another animal sits on are marked "TREE"; the koala keeps a
    // koala's room from every other animal. It leaves its own place, so that stays out of it.
    const Holdings others(woodland, &object());
    Object* chosen = pickPlace(
        woodland.random(), TreePlaces::of(woodland).nearUpright(woodland),
        [&](const TreePlace& place) {
            return rect.contains(cam.worldToViewport(place.base)) && others.clear(place.seat(), place.seat(), kRoom);
        },
        [](Object& piece) { return piece.parent()->name() != "TREE"; });
    if (chosen) {
        // A koala placed straight into the woodland has no segment of its own to free.
        if (Object* own = object().parent()) own->setName("tree");
        Object& holder = *chosen->parent();
        holder.setName("TREE");
        object().setParent(&holder, true);
        object().setLocalPosition({0, chosen->localScale().y * 0.5f, 0});
        object().setLocalEuler({0, 0, chosen->euler().z < 180 ? -90.0f : 90.0f});
    }
    anim->setTrigger("touch");
}

}  // namespace wl
