#pragma once
// The W1 "busy woodland" workload, built on our engine the way a game on it would be: trees as
// parent chains of segment objects with sprites and static box colliders, nuts as bodies with
// circle colliders, squirrels and stars as sprite objects, rain as the engine's particles. Every
// draw from the shared generator and every rule follows the workload's definition to the letter,
// so that its reference values check the mirror.
#include <memory>
#include <random>
#include <vector>

#include "platform/audio.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/store.h"

namespace w1 {

constexpr double kDt = 1.0 / 60;
constexpr int kWarmUpFrames = 60;
constexpr int kTimedFrames = 600;
constexpr int kTrees = 50, kSegments = 20, kNuts = 200, kSquirrels = 20, kStars = 50, kRain = 2000;
constexpr float kPixelsPerUnit = 25.6f;
constexpr int kWidth = 1280, kHeight = 720;
// Reference values of the definition, frames 0-659.
constexpr long kReferenceRainRespawns = 11586;
constexpr long kReferenceNutRespawns = 0;

// What the behaviours share: the one generator (its draws in the definition's order), the
// workload's frame and time, and the counts the reference values check.
struct Shared {
    std::minstd_rand rng{1};
    long frame = -1;  // the workload's frame now being run; the first is 0
    double time() const { return double(frame) * kDt; }
    long rainRespawns = 0;
    long nutRespawns = 0;
    std::vector<wl::Object*> nuts;
    std::vector<wl::Object*> squirrels;
    float uniform(double a, double b) { return float(a + (b - a) * (double(rng()) / 2147483647.0)); }
};

class World {
public:
    World();
    ~World();
    wl::Scene& scene() { return scene_; }
    // One workload frame: the trees, the nuts, the squirrels, the stars and the rain move (in
    // that order, before the physics step), then the one physics step.
    void frame() { scene_.frame(kDt); }
    // The sum of nut x + y and squirrel x.
    double checksum() const;
    const Shared& shared() const { return *shared_; }

private:
    wl::Resources resources_{"/nonexistent"};
    wl::SilentAudio backend_;
    wl::Audio audio_{backend_};
    wl::Store store_;
    wl::Scene scene_{resources_, audio_, store_};
    std::unique_ptr<Shared> shared_;
    // Sprites made in code: one per segment thickness, the squirrel, the star and a raindrop.
    std::vector<std::unique_ptr<wl::SpriteAsset>> sprites_;
    const wl::SpriteAsset* sprite(float w, float h, float pivotY);
};

}  // namespace w1
