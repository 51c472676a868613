/*
 * Builds a whole scene for tests and drives it by queued pointer events and stepped frames, then
 * lets tests look up objects and count logged sounds. The constructor wires resources, audio and
 * store into one scene, which the other methods share. Input is only queued, so the drags step a
 * frame after each event.
 */
#include "support/world.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/saved_state.h"

namespace wl::test {

std::string storeFileWith(const std::string& name, const std::string& contents) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's files; the
    // same name within one process is overwritten.
    fs::path dir = fs::temp_directory_path() / ("woodland-stores-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string f = (dir / name).string();
    // The temporary stream closes at the end of this statement, so the contents are written out
    // before the path is returned.
    std::ofstream(f, std::ios::trunc) << contents;
    return f;
}

World::World(int width, int height, uint64_t seed, std::string storeFile, std::string language)
    : resources_(WOODLAND_TEST_ASSETS), audio_(backend_), store_(storeFile.empty() ? Store() : Store(storeFile, kSavedState)) {
    registerBehaviours(registry_);
    scene_ = std::make_unique<Scene>(resources_, audio_, store_, seed);
    audio_.setFrameSource([this] { return scene_->frameCount(); }, [this] { return scene_->time(); });
    // Language and screen size are set before loadScene, so loading already sees them.
    scene_->system().language = language;
    scene_->camera().setScreenSize(width, height);
    loadScene(*scene_, registry_);
}

void World::runFor(double seconds, double dt) {
    // Rounds to the nearest frame: 0.3 / 0.1 comes out just under 3 and would otherwise truncate
    // to 2.
    int n = int(seconds / dt + 0.5);
    frames(n, dt);
}

void World::down(Vec2 v) { scene_->input().queuePointer({RawPointer::Down, toPixels(v)}); }
void World::move(Vec2 v) { scene_->input().queuePointer({RawPointer::Move, toPixels(v)}); }
void World::up(Vec2 v) { scene_->input().queuePointer({RawPointer::Up, toPixels(v)}); }

// A path of n points takes n + 1 frames, as the last point gets both a move and the release; a
// single point is a tap of two frames.
void World::drag(const std::vector<Vec2>& path) {
    if (path.empty()) return;
    down(path.front());
    frame();
    for (size_t i = 1; i < path.size(); ++i) {
        move(path[i]);
        frame();
    }
    up(path.back());
    frame();
}

void World::dragWorld(const std::vector<Vec2>& path) {
    if (path.empty()) return;
    Camera& cam = scene_->camera();
    // Each point is converted just before it is queued, so a camera moved by an earlier frame is
    // taken into account.
    scene_->input().queuePointer({RawPointer::Down, cam.worldToScreen(path.front())});
    frame();
    for (size_t i = 1; i < path.size(); ++i) {
        scene_->input().queuePointer({RawPointer::Move, cam.worldToScreen(path[i])});
        frame();
    }
    scene_->input().queuePointer({RawPointer::Up, cam.worldToScreen(path.back())});
    frame();
}

std::vector<Object*> World::named(const std::string& name) {
    std::vector<Object*> out;
    scene_->forEachObject([&](Object& o) { if (o.name() == name) out.push_back(&o); });
    return out;
}

Object* World::find(const std::string& path) {
    std::string rest = path[0] == '/' ? path.substr(1) : path;
    std::string first = rest.substr(0, rest.find('/'));
    Object* root = nullptr;
    // Only the first parentless match is kept: "/tree/branch" searches for "branch" under that one
    // "tree", even if another root shares the name.
    scene_->forEachObject([&](Object& o) { if (!root && !o.parent() && o.name() == first) root = &o; });
    if (!root || rest.find('/') == std::string::npos) return root;
    return root->find(rest.substr(rest.find('/') + 1));
}

int World::soundsPlayed(const std::string& name) const {
    int n = 0;
    for (auto& l : audio_.log()) n += l.name == name ? 1 : 0;
    return n;
}

}  // namespace wl::test
