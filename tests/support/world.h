#pragma once
// The real woodland, headless: the authored scene with every behaviour, a fixed frame time,
// and a pointer scripted in viewport units.
#include <memory>
#include <string>
#include <vector>

#include "app/CameraControl.h"
#include "app/behaviours.h"
#include "platform/audio.h"
#include "platform/content/load.h"
#include "platform/prefab.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/store.h"
#include "time/HourControl.h"
#include "time/SeasonControl.h"
#include "weather/CloudControl.h"

namespace wl::test {

// Remembers every call, so tests can see what was mixed over what and what was cut.
class RecordingAudio : public AudioBackend {
public:
    struct Call { std::string what; std::string clip; int channel; };
    std::vector<Call> calls;
    bool load(const AudioClip&) override { return true; }
    int play(const AudioClip& clip, float, bool loop) override {
        calls.push_back({loop ? "loop" : "play", clip.name, next_});
        return next_++;
    }
    void stop(int channel) override { calls.push_back({"stop", "", channel}); }
    bool playing(int) const override { return false; }
    void setVolume(int, float) override {}
    void pauseAll(bool) override {}
private:
    int next_ = 0;
};

// A store file of the given contents, in a folder of this test process's own.
std::string storeFileWith(const std::string& name, const std::string& contents);

class World {
public:
    static constexpr double kDt = 1.0 / 60.0;

    explicit World(int width = 1280, int height = 720, uint64_t seed = 1, std::string storeFile = "",
                   std::string language = "en");
    Scene& scene() { return *scene_; }
    Store& store() { return store_; }
    Audio& audio() { return audio_; }
    RecordingAudio& backend() { return backend_; }

    void frame(double dt = kDt) { scene_->frame(dt); }
    void frames(int n, double dt = kDt) { for (int i = 0; i < n; ++i) scene_->frame(dt); }
    void runFor(double seconds, double dt = kDt);

    // Pointer events in viewport units (0..1, origin bottom left), taking effect in the next frame.
    void down(Vec2 viewport);
    void move(Vec2 viewport);
    void up(Vec2 viewport);
    // A press, a move a frame through each point, and a release at the last one.
    void drag(const std::vector<Vec2>& viewportPath);
    // The same in world points, converted through the pixel grid without rounding.
    void dragWorld(const std::vector<Vec2>& worldPath);
    Vec2 worldToViewport(Vec2 world) { return scene_->camera().worldToViewport(world); }

    // The woodland's class-wide variables in this world's scene.
    Season& season() { return SeasonControl::shared(*scene_).season; }
    Hour& hour() { return HourControl::shared(*scene_).hour; }
    bool& raining() { return CloudControl::shared(*scene_).raining; }
    CameraControl::Shared& cameraState() { return CameraControl::shared(*scene_); }

    std::vector<Object*> named(const std::string& name);
    Object* find(const std::string& path);  // "/Main Camera/popup"
    int soundsPlayed(const std::string& name) const;

private:
    Vec2 toPixels(Vec2 v) { return scene_->camera().viewportToScreen(v); }
    Resources resources_;
    RecordingAudio backend_;
    Audio audio_;
    Store store_;
    BehaviourRegistry registry_;
    std::unique_ptr<Scene> scene_;
};

}  // namespace wl::test
