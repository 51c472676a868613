#pragma once
#include "platform/behaviour.h"

namespace wl {

// The axe. A tap on a tree sets it on the tapped segment, which wiggles; the next press anywhere
// takes it back to its resting place, and a press on the axe itself fells the segment first:
// the segment with everything that grows from it drops out of the scene and goes 5 seconds later.
// The axe stands in front of the trees and takes the presses on it, so a press on the axe reaches
// nothing behind it.
class AxControl : public Behaviour {
public:
    WL_BEHAVIOUR(AxControl)
    void describe(Describer& d) override {
        d.sound("ax", axSound);
        d.sound("treecut", treeCutSound);
        d.handler("ClickDown", [this] { ClickDown(); });
        d.handler("ClickUp", [this] { ClickUp(); });
        d.handler("ClickAx", [this] { ClickAx(); });
    }
    void start() override;

    void ClickDown();  // a press on a branch piece
    void ClickUp();    // its release
    void ClickAx();    // a press on the axe itself

    // How long a felled piece falls before it goes.
    static constexpr double kFelledLifetime = 5;

    // Read by tests.
    bool isSet() const { return setAx; }
    Vec3 restingPlace() const { return defaultPos; }
    ObjectRef tree() const { return parentTree; }

private:
    Sound axSound;
    Sound treeCutSound;
    void CUT();
    void RESET();
    Routine Flash();
    Routine ResetCheck();

    Vec3 defaultPos{0, 0, 0};
    Vec2 clickPos{0, 0};
    ObjectRef parentTree;
    Vec3 defaultRot{0, 0, 0};
    bool setAx = false;
};

}  // namespace wl
