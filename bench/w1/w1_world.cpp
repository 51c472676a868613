#include "w1_world.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/behaviour.h"
#include "platform/object.h"
#include "platform/particles.h"
#include "platform/physics.h"

namespace w1 {

using namespace wl;

namespace {

// Depths, far to near: the definition draws stars, then segments, then squirrels, then rain.
constexpr float kStarDepth = 0.4f, kTreeDepth = 0.3f, kSquirrelDepth = 0.2f, kRainDepth = 0.1f;
constexpr float kTurn = 8;           // degrees, + for even segments, - for odd
constexpr float kWiggle = 1;         // degrees
constexpr float kFriction = 0.2f;
constexpr int kTexturePixels = 16;  // the side of the one texture every quad shows
constexpr float kNutRadius = 0.25f;
constexpr float kSquirrelY = -6.5f, kSquirrelSpeed = 1.5f;
constexpr float kRainTop = 10, kRainBottom = -7, kGravity = -9.8f;

float turnOf(int k) { return k % 2 == 0 ? kTurn : -kTurn; }

// Made before everything else, so that it opens each workload frame before the others move.
class FrameClock : public Behaviour {
public:
    WL_BEHAVIOUR(FrameClock)
    Shared* shared = nullptr;
    void fixedUpdate() override { ++shared->frame; }
};

// The root of tree i wiggles its first segment every step; the whole chain follows.
class TreeSway : public Behaviour {
public:
    WL_BEHAVIOUR(TreeSway)
    Shared* shared = nullptr;
    Object* first = nullptr;
    int index = 0;
    void fixedUpdate() override {
        float a = kTurn + kWiggle * float(std::sin(2 * shared->time() + index));
        first->setLocalEuler({0, 0, a});
    }
};

// A nut that falls out of the world comes back from the sky, still.
class NutReturn : public Behaviour {
public:
    WL_BEHAVIOUR(NutReturn)
    Shared* shared = nullptr;
    void fixedUpdate() override {
        Object& o = object();
        if (o.world().ty >= -10) return;
        float x = shared->uniform(-24, 24), y = shared->uniform(5, 10);
        o.setPosition({x, y, 0});
        o.body()->velocity = {0, 0};
        o.body()->angularVelocity = 0;
        ++shared->nutRespawns;
    }
};

// Runs along the ground towards the nearest nut.
class Squirrel : public Behaviour {
public:
    WL_BEHAVIOUR(Squirrel)
    Shared* shared = nullptr;
    void fixedUpdate() override {
        Object& o = object();
        Vec3 p = o.position();
        float best = INFINITY, target = p.x;
        for (Object* n : shared->nuts) {
            const WorldTransform& w = n->world();
            float dx = w.tx - p.x, dy = w.ty - kSquirrelY;
            float d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                target = w.tx;
            }
        }
        float step = kSquirrelSpeed * float(kDt);
        p.x += std::clamp(target - p.x, -step, step);
        o.setPosition(p);
    }
};

// Fades in and out over four seconds.
class Twinkle : public Behaviour {
public:
    WL_BEHAVIOUR(Twinkle)
    Shared* shared = nullptr;
    float phase = 0;
    void fixedUpdate() override {
        double cycle = std::fmod(shared->time() + phase, 4.0);
        object().sprite()->color.a = float(1 - std::fabs(cycle / 2 - 1));
    }
};

// Drops fall from rest and start again at the top when they reach the ground. The emitter keeps
// and draws them; the falling is the workload's own rule, so the emitter itself stands still.
class Rain : public Behaviour {
public:
    WL_BEHAVIOUR(Rain)
    Shared* shared = nullptr;
    void fixedUpdate() override {
        float dt = float(kDt);
        for (Particle& p : object().particles()->live()) {
            p.velocity.y += kGravity * dt;
            p.position.x += p.velocity.x * dt;
            p.position.y += p.velocity.y * dt;
            if (p.position.y < kRainBottom) {
                p.position = {shared->uniform(-25, 25), kRainTop};
                p.velocity = {0, 0};
                ++shared->rainRespawns;
            }
        }
    }
};

template <class B> B& attach(Object& o, Shared& s) {
    auto b = std::make_unique<B>();
    b->shared = &s;
    return static_cast<B&>(o.addBehaviour(std::move(b)));
}

}  // namespace

const SpriteAsset* World::sprite(float w, float h, float pivotY) {
    // A 16 x 16 texture of stripes, white and 0.85 grey, stretched over the quad with filtering.
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w * 100) + "\" height=\"" +
                      std::to_string(h * 100) + "\" viewBox=\"0 0 16 16\" preserveAspectRatio=\"none\">";
    for (int i = 0; i < 16; ++i)
        svg += "<rect x=\"0\" y=\"" + std::to_string(i) + "\" width=\"16\" height=\"1\" fill=\"" +
               (i % 2 ? "#d9d9d9" : "#ffffff") + "\"/>";
    svg += "</svg>";
    auto s = std::make_unique<SpriteAsset>();
    s->path = "sprite/w1_" + std::to_string(sprites_.size());
    s->svg = std::move(svg);
    s->sizeUnits = {w, h};
    s->pivot = {0.5f, pivotY};
    s->pixelsW = kTexturePixels;
    s->pixelsH = kTexturePixels;
    sprites_.push_back(std::move(s));
    return sprites_.back().get();
}

World::World() : shared_(std::make_unique<Shared>()) {
    Shared& s = *shared_;
    Physics& physics = scene_.physics();
    scene_.setFixedDeltaTime(kDt);
    physics.setGravity({0, kGravity});
    physics.setSleeping(false);  // resting nuts would skip the work being measured

    Object& camera = scene_.create("camera");
    camera.setPosition({0, 0, -10});
    scene_.camera().object = camera.ref();
    scene_.camera().orthoSize = float(kHeight) / (2 * kPixelsPerUnit);
    scene_.camera().background = {0.55f, 0.78f, 0.95f, 1};
    attach<FrameClock>(camera, s);

    Object& ground = scene_.create("ground");
    ground.setPosition({0, -8.5f, 0});
    Collider& gc = ground.addCollider();
    gc.size = {50, 3};
    gc.friction = kFriction;

    // Behaviours run in the order they were made: trees, nuts, squirrels, stars, rain.
    const SpriteAsset* bark[kSegments];
    for (int k = 0; k < kSegments; ++k) bark[k] = sprite(std::max(0.2f, std::pow(0.9f, float(k))), 1, 0);
    for (int i = 0; i < kTrees; ++i) {
        Object& root = scene_.create("tree");
        root.setPosition({-24.5f + float(i), -7, kTreeDepth});
        Object* parent = &root;
        Object* first = nullptr;
        for (int k = 0; k < kSegments; ++k) {
            Object& seg = scene_.create("segment", parent);
            seg.setLocalPosition({0, k == 0 ? 0.0f : 1.0f, 0});
            seg.setLocalEuler({0, 0, turnOf(k)});
            Collider& c = seg.addCollider();
            c.size = bark[k]->sizeUnits;
            c.offset = {0, 0.5f};
            c.friction = kFriction;
            Sprite& sp = seg.addSprite();
            sp.asset = bark[k];
            sp.color = {0.45f, 0.3f, 0.15f, 1};
            if (k == 0) first = &seg;
            parent = &seg;
        }
        TreeSway& sway = attach<TreeSway>(root, s);
        sway.first = first;
        sway.index = i;
    }

    for (int n = 0; n < kNuts; ++n) {
        float x = s.uniform(-24, 24), y = s.uniform(5, 10);
        Object& nut = scene_.create("nut");
        nut.setPosition({x, y, 0});
        Collider& c = nut.addCollider();
        c.kind = ColliderKind::Circle;
        c.radius = kNutRadius;
        c.density = 1;
        c.friction = kFriction;
        c.restitution = 0;
        nut.addBody();
        attach<NutReturn>(nut, s);
        s.nuts.push_back(&nut);
    }

    const SpriteAsset* squirrel = sprite(1, 1, 0.5f);
    for (int q = 0; q < kSquirrels; ++q) {
        Object& o = scene_.create("squirrel");
        o.setPosition({s.uniform(-24, 24), kSquirrelY, kSquirrelDepth});
        Sprite& sp = o.addSprite();
        sp.asset = squirrel;
        sp.color = {0.8f, 0.45f, 0.15f, 1};
        attach<Squirrel>(o, s);
        s.squirrels.push_back(&o);
    }

    const SpriteAsset* star = sprite(0.5f, 0.5f, 0.5f);
    for (int t = 0; t < kStars; ++t) {
        float x = s.uniform(-25, 25), y = s.uniform(4, 10), phase = s.uniform(0, 4);
        Object& o = scene_.create("star");
        o.setPosition({x, y, kStarDepth});
        Sprite& sp = o.addSprite();
        sp.asset = star;
        sp.color = {1, 0.95f, 0.4f, 0};
        attach<Twinkle>(o, s).phase = phase;
    }

    Object& rain = scene_.create("rain");
    rain.setPosition({0, 0, kRainDepth});
    auto e = std::make_unique<ParticleEmitter>();
    e->points = true;  // the drops are one-pixel points
    e->emitting = false;
    e->maxParticles = kRain;
    e->simulationSpeed = 0;
    e->fadeOut = false;
    ParticleEmitter& pe = rain.addParticles(std::move(e));
    for (int r = 0; r < kRain; ++r) {
        Particle p;
        p.position = {s.uniform(-25, 25), s.uniform(-7, 10)};
        p.velocity = {0, 0};
        p.lifetime = INFINITY;
        p.size = 1 / kPixelsPerUnit;
        p.color = {0.15f, 0.25f, 0.8f, 1};
        pe.live().push_back(p);
    }
    attach<Rain>(rain, s);

    // The scene's first frame starts the behaviours; a frame of no length runs no physics step.
    scene_.frame(0);
}

World::~World() = default;

double World::checksum() const {
    double sum = 0;
    for (Object* n : shared_->nuts) sum += double(n->world().tx) + double(n->world().ty);
    for (Object* q : shared_->squirrels) sum += double(q->world().tx);
    return sum;
}

}  // namespace w1
