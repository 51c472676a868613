#pragma once
#include "platform/behaviour.h"

namespace wl {

// The axe. A tap on a tree sets it on the tapped segment, which wiggles; the next press anywhere
// takes it back to its resting place, and a press on the axe itself fells the segment first:
// the segment with everything that grows from it tips over about its cut and falls out of the
// scene.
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
    // What of a felled piece's weight its fall needs: where it lies and how it turns about the cut.
    struct Weight {
        Vec2 cut{0, 0};
        Vec2 centre{0, 0};
        float gyration = 0;  // mean squared distance from the cut, each rod's turn about itself included
        float reach = 0;     // from the centre to the farthest end, with room for a cluster there
    };
    static Weight weigh(const Object& piece, Vec2 cut);
    Routine Fall(ObjectRef felled, Weight weight);
    Routine ResetCheck();

    Vec3 defaultPos{0, 0, 0};
    Vec2 clickPos{0, 0};
    ObjectRef parentTree;
    Vec3 defaultRot{0, 0, 0};
    bool setAx = false;
};

}  // namespace wl
