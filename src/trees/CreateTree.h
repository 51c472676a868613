#pragma once
#include <string>

#include "platform/behaviour.h"

namespace wl {

// Turns drags into trees: from the ground a trunk, from a segment a branch; a new, thinner
// segment each time the finger is a unit past the last tip, and a leaf cluster on release.
class CreateTree : public Behaviour {
public:
    WL_BEHAVIOUR(CreateTree)
    void describe(Describer& d) override {
        d.field("corner", corner);
        d.field("branch", branch);
        d.carries(branch, Describer::Needs::Collider);
        d.field("leaf", leaf);
        d.sound("treenew", treeNewSound);
        d.field("sprout", sprout);
        d.carries(sprout, Describer::Needs::Animator);
        d.handler("ClickDown", [this] { ClickDown(); });
        d.handler("ClickUp", [this] { ClickUp(); });
    }
    void update() override;

    void ClickDown();
    void ClickUp();

    const Template* corner = nullptr;
    const Template* branch = nullptr;
    const Template* leaf = nullptr;
    const Template* sprout = nullptr;  // shown at once where a press lands on the ground

    // Read by tests.
    bool dragging() const { return click; }
    int segmentsThisDrag() const { return treeNo; }
    float nextThickness() const { return thickness; }
    Object* sproutShown() const { return sproutObj.get(); }

private:
    Sound treeNewSound;
    void dropSprout();

    bool click = false;
    ObjectRef sproutObj;
    Vec2 latePos{0, 0};
    ObjectRef parentTree;
    ObjectRef lateBranch;
    int treeNo = 0;
    float thickness = 0;
    float height = 0;
    std::string hitTag;
};

}  // namespace wl
