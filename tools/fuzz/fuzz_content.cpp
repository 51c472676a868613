// The content loader on any bytes: read as one content file, then built as an object tree in a
// scene that holds the real templates, sprites and behaviours, and played for a few frames.
#include <cstdint>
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
    wl::Resources resources{WOODLAND_FUZZ_ASSETS};
    wl::SilentAudio silent;
    wl::Audio audio{silent};
    wl::Store store;
    wl::BehaviourRegistry registry;
    World() {
        wl::registerBehaviours(registry);
        wl::Scene scene(resources, audio, store);
        wl::loadScene(scene, registry);  // registers the templates for the inputs to place
    }
};

World& world() {
    static World w;
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        nlohmann::json def = wl::parseContentJson(text, "fuzz.json");
        if (!def.is_object()) return 0;
        // A new scene starts with the class-wide variables at their initial values.
        wl::Scene scene(w.resources, w.audio, w.store);
        wl::buildObject(scene, w.registry, def, "fuzz.json");
        for (int i = 0; i < 3; ++i) scene.frame(1.0 / 60);
    } catch (const wl::ContentError& e) {
        wl::fuzz::expectOneLine(e.what());
    }
    return 0;
}
