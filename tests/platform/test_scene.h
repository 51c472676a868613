#pragma once
// A headless scene for platform tests: no assets, silent audio, a store in memory. Time passes
// only through whole frames at 60 per second, so physics steps at 50 Hz inside them as it does
// in the product.
#include <cmath>
#include <string>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/store.h"

namespace wl::test {

struct TestScene {
    Resources res{"/nonexistent"};
    SilentAudio backend;
    Audio audio{backend};
    Store store;
    Scene scene{res, audio, store};

    Physics& physics() { return scene.physics(); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) scene.frame(1.0 / 60);
    }
    void seconds(double s) { frames(int(std::lround(s * 60))); }

    // A box collider on a new object (static unless given a body).
    Object& box(std::string name, Vec3 position, Vec2 size, Object* parent = nullptr) {
        Object& o = scene.create(std::move(name), parent);
        if (parent) o.setLocalPosition(position);
        else o.setPosition(position);
        Collider& c = o.addCollider();
        c.kind = ColliderKind::Box;
        c.size = size;
        return o;
    }

    // A falling ball: a circle collider on a dynamic body.
    Object& ball(std::string name, Vec3 position, float radius = 0.5f, float mass = 1) {
        Object& o = scene.create(std::move(name));
        o.setPosition(position);
        Collider& c = o.addCollider();
        c.kind = ColliderKind::Circle;
        c.radius = radius;
        o.addBody().mass = mass;
        return o;
    }
};

}  // namespace wl::test
