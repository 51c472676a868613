#pragma once
#include <vector>

#include "platform/behaviour.h"

namespace wl {

class Animator;

// An owl of the night: appears above the view, picks a free leaf cluster, flies to it and perches
// there, clear of where every other owl perches; a tap sends it to another such cluster. In the morning, or when its cluster can no
// longer be tapped (shaken bare in winter, or felled), it flies back out and is gone. It wears a
// hat in winter. A leaf holder chosen by an owl is named "LEAF"; a free one "leaf".
class OwlControl : public Behaviour {
public:
    WL_BEHAVIOUR(OwlControl)
    void describe(Describer& d) override {
        d.part(anim);
        d.part(collider);
        d.child("owl_body/santahat", santahat);
        // The clusters it perches on are clones of this template: a tappable one is free to go to.
        d.resource("leaf", leafCluster);
        d.carries(leafCluster, Describer::Needs::Collider);
        d.child(leafCluster, "owl_stop", owlStop);
        d.sound("fly", flySound);
        d.handler("Click", [this] { Click(); });
    }
    void start() override;
    void update() override;

    void Click();

    // Half an owl's body as drawn (about 1.8 units across at its scale, its wings' tips beyond):
    // two owls perch at least twice this apart, so that neither stands in front of the other.
    static constexpr float kRoom = 0.9f;

    // Where owls perch, sorted along x, so that asking whether a place keeps clear of them all
    // looks only at those within reach.
    class Perches {
    public:
        void add(Vec2 perch);
        bool clear(Vec2 place) const;  // at least both owls' rooms from every one

    private:
        std::vector<Vec2> byX_;
    };
    // Where every owl in the scene but `leaving` perches or flies to perch.
    static Perches taken(Scene& scene, const Object* leaving = nullptr);

    // A cluster the arrival chose for it: its first search takes it if it is still free and clear.
    ObjectRef offered;

    // Read by tests.
    Object* target() const { return targetLeaf.get(); }
    bool flying() const { return fly; }
    bool escaping() const { return escape; }
    Vec3 wayOutEnd() const { return startPos; }

private:
    Sound flySound;
    void SEARCH();
    void perchOff();
    Routine CHANGE();

    ObjectRef targetLeaf;
    Vec3 startPos{0, 0, 0};
    Vec3 targetPos{0, 0, 0};
    Collider* leafCol = nullptr;  // valid while targetLeaf lives: read only after testing it
    std::vector<Object*> leaf;
    Animator* anim = nullptr;
    Collider* collider = nullptr;
    Sprite* santahat = nullptr;
    const Template* leafCluster = nullptr;
    ClonedChild owlStop;  // where on a cluster the owl perches
    bool fly = false;
    bool escape = false;
    bool choseOnce = false;
    float speed = 2.5f;
    float escSpeed = 4;
};

}  // namespace wl
