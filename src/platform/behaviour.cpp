/*
 * Hands a behaviour's named routines to its scene, which takes over each entry and is asked to
 * stop or find them by name; a routine already done is not registered.
 */
#include "behaviour.h"

#include "scene.h"

namespace wl {

Behaviour::~Behaviour() = default;

void Behaviour::startRoutine(const std::string& name, Routine routine) {
    if (routine.done()) return;
    auto e = std::make_unique<Scene::RoutineEntry>(
        Scene::RoutineEntry{this, name, std::move(routine), scene().frameCount()});
    scene().addRoutine(std::move(e));
}

void Behaviour::stopRoutine(const std::string& name) { scene().stopRoutines(*this, &name); }

bool Behaviour::routineRunning(const std::string& name) const { return scene().hasRoutine(*this, name); }

}  // namespace wl
