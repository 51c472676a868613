// The whole scene loader on any bytes: the input is the scene file of a copy of the real assets
// (templates, sprites, behaviours), loaded as the program loads it and played for a few frames.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/behaviours.h"
#include "fuzz_check.h"
#include "platform/audio.h"
#include "platform/content/load.h"
#include "platform/prefab.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/store.h"

namespace {

struct World {
    std::string dir = (std::filesystem::temp_directory_path() / ("woodland-fuzz-scene-" + std::to_string(::getpid()))).string();
    wl::SilentAudio silent;
    wl::Audio audio{silent};
    wl::Store store;
    wl::BehaviourRegistry registry;
    World() {
        std::filesystem::remove_all(dir);
        std::filesystem::copy(WOODLAND_FUZZ_ASSETS, dir, std::filesystem::copy_options::recursive);
        wl::registerBehaviours(registry);
    }
    ~World() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

World& world() {
    static World w;
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    std::ofstream(w.dir + "/scene/fuzz.json", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    wl::Resources resources(w.dir);
    try {
        wl::Scene scene(resources, w.audio, w.store);
        scene.camera().setScreenSize(640, 360);
        wl::loadScene(scene, w.registry, "scene/fuzz.json");
        for (int i = 0; i < 3; ++i) scene.frame(1.0 / 60);
    } catch (const wl::ContentError& e) {
        wl::fuzz::expectOneLine(e.what());
    }
    return 0;
}
