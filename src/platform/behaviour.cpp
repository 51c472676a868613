/*
 * Hands a behaviour's routine calls on to its scene, keyed by behaviour and name, and finds a
 * pointer handler by running describe() with a describer that keeps just the one asked for.
 */
#include "behaviour.h"

#include "scene.h"

namespace wl {

Behaviour::~Behaviour() = default;

void Behaviour::startRoutine(const std::string& name, Routine routine) {
    // A routine that is already done is not registered, so it is never what routineRunning()
    // reports.
    if (routine.done()) return;
    auto e = std::make_unique<Scene::RoutineEntry>(
        Scene::RoutineEntry{this, name, std::move(routine), scene().frameCount()});
    scene().addRoutine(std::move(e));
}

void Behaviour::stopRoutine(const std::string& name) { scene().stopRoutines(*this, &name); }

bool Behaviour::routineRunning(const std::string& name) const { return scene().hasRoutine(*this, name); }

namespace {
class HandlerFinder : public Describer {
public:
    explicit HandlerFinder(std::string_view name) : name_(name) {}
    std::function<void()> found;
    void handler(const char* name, std::function<void()> fn) override {
        if (name_ == name) found = std::move(fn);
    }

private:
    std::string_view name_;
};
}  // namespace

std::function<void()> Behaviour::handler(std::string_view name) {
    HandlerFinder f(name);
    describe(f);
    return std::move(f.found);
}

}  // namespace wl
