#include "load.h"

#include <algorithm>
#include <filesystem>

#include "../audio.h"
#include "../registry.h"
#include "../resources.h"
#include "../scene.h"
#include "../store.h"
#include "build.h"
#include "prefab_build.h"

namespace wl {

using namespace content;
namespace fs = std::filesystem;

namespace {

// The scene as a prefab, with what it says of the camera.
struct ScenePrefab {
    Prefab prefab;
    PrefabIndex camera = -1;
    std::optional<float> orthoSize;
    std::optional<Color> background;
};

// Every template file's name into the resources, each with its definition read, so that the
// templates may name each other in any order; then each is built.
void loadTemplates(Load& load) {
    fs::path dir = fs::path(load.res.dir()) / "templates";
    std::vector<fs::path> files;
    std::error_code ec;
    if (fs::is_directory(dir, ec))
        for (auto& e : fs::directory_iterator(dir, ec))
            if (e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<const Template*> all;
    for (auto& f : files) {
        auto t = std::make_unique<Template>();
        t->name = f.stem().string();
        t->file = (fs::path("templates") / f.filename()).string();
        Template* into = t.get();
        load.sources[into] = {into, readJsonFile(f.string(), t->file)};
        all.push_back(into);
        std::string name = t->name;
        load.res.addTemplate(std::move(name), std::move(t));
    }
    for (const Template* t : all) load.built(*t, Place{t->file, ""});
}

ScenePrefab buildScene(Load& load, const std::string& file) {
    json j = readJsonFile(load.res.dir() + "/" + file, file);
    Place p{file, ""};
    onlyKeys(j, p, {"camera", "orthoSize", "background", "objects"});
    Build b(load, file, false);
    const json* objects = member(j, "objects");
    if (!objects || !objects->is_array()) (p / "objects").fail("expected a list of objects");
    for (size_t i = 0; i < objects->size(); ++i) {
        b.root = -1;
        readObject(b, (*objects)[i], (p / "objects")[i], -1);
    }
    ScenePrefab scene;
    if (const json* v = member(j, "camera")) {
        if (b.outlines.empty()) (p / "camera").fail("the scene has no objects for a camera");
        scene.camera = b.resolve(0, text(*v, At{p, "camera"}), p / "camera");
    }
    if (const json* v = member(j, "orthoSize")) scene.orthoSize = number(*v, At{p, "orthoSize"});
    if (const json* v = member(j, "background")) scene.background = color(*v, p / "background");
    finishBuild(b);
    scene.prefab = std::move(b.prefab);
    return scene;
}

void makeScene(Scene& scene, const ScenePrefab& from) {
    std::vector<Object*> made = scene.copy(from.prefab);
    if (from.camera >= 0) scene.camera().object = made[size_t(from.camera)];
    if (from.orthoSize) scene.camera().orthoSize = *from.orthoSize;
    if (from.background) scene.camera().background = *from.background;
}

// A trial of the content in a scene of its own, with its own silent audio, an in-memory store
// and its own class-wide variables: nothing it does reaches the live scene, the sound log or the
// saved state. What it holds is made, every behaviour started and run for a frame, so that what a
// behaviour meets only when it starts is met here, at load.
class Trial {
public:
    explicit Trial(Scene& live) : scene_(live.resources(), quiet_, scratch_) {
        scene_.camera().setScreenSize(live.camera().screenWidth(), live.camera().screenHeight());
    }
    Scene& scene() { return scene_; }
    void run() { scene_.frame(1.0 / 60); }

private:
    SilentAudio silent_;
    Audio quiet_{silent_};
    Store scratch_;
    Scene scene_;
};

// The woodland in one trial, then each template alone in one of its own, as a clone of it stands
// when it is made: by itself, before whatever makes it puts it anywhere.
void tryContent(Scene& live, const ScenePrefab& woodland, const std::vector<const Template*>& templates) {
    {
        Trial trial(live);
        makeScene(trial.scene(), woodland);
        trial.run();
    }
    for (const Template* t : templates) {
        Trial trial(live);
        trial.scene().instantiate(*t);
        trial.run();
    }
}

}  // namespace

void loadScene(Scene& scene, const BehaviourRegistry& registry, const std::string& sceneFile) {
    Load load(scene.resources(), registry);
    loadTemplates(load);
    ScenePrefab woodland = buildScene(load, sceneFile);
    load.runClonedChildChecks();
    std::vector<const Template*> templates;
    for (auto& [t, source] : load.sources) templates.push_back(t);
    std::sort(templates.begin(), templates.end(), [](const Template* a, const Template* b) { return a->name < b->name; });
    tryContent(scene, woodland, templates);
    makeScene(scene, woodland);
}

Object& buildObject(Scene& scene, const BehaviourRegistry& registry, const nlohmann::json& def, const std::string& file,
                    Object* parent) {
    Load load(scene.resources(), registry);
    Build b(load, file, false);
    readObject(b, def, Place{file, ""}, -1);
    finishBuild(b);
    load.runClonedChildChecks();
    return *scene.copy(b.prefab, parent).front();
}

const Template& buildTemplate(Resources& resources, const BehaviourRegistry& registry, const std::string& name,
                              const nlohmann::json& def) {
    Load load(resources, registry);
    auto t = std::make_unique<Template>();
    t->name = name;
    t->file = "templates/" + name + ".json";
    Template& into = *t;
    load.sources[&into] = {&into, def};
    resources.addTemplate(name, std::move(t));
    load.built(into, Place{into.file, ""});
    load.runClonedChildChecks();
    return into;
}

}  // namespace wl
