#pragma once
#include "platform/behaviour.h"

namespace wl {

// Moves the view along the 50-unit woodland: swipes from the edge strips, a glide after them,
// edge scrolling while something is held, and two parallax layers.
class CameraControl : public Behaviour {
public:
    WL_BEHAVIOUR(CameraControl)
    static void describeClass(ClassDescriber& d) {
        d.shared("rect", rect, {0.05f, 0, 0.9f, 1});
        d.shared("followObj", followObj);
        d.shared("follow", follow, false);
    }
    void describe(Describer& d) override {
        // A woodland may have no parallax layers.
        d.optional("nearObj", nearObj);
        d.optional("farObj", farObj);
    }
    void start() override;
    void update() override;

    static void FOLLOW(ObjectRef _followObj);
    static void FOLLOW_END(ObjectRef _followObj);

    static inline Rect rect;  // the play area in viewport units; the rest are edge strips
    static inline ObjectRef followObj;
    static inline bool follow;

    ObjectRef nearObj;
    ObjectRef farObj;

    float camLimitForTests() const { return camLimit; }
    float camSpeedForTests() const { return camSpeed; }

private:
    void SetCam();
    Routine ResetCam();

    Vec2 latePos{0, 0};
    Vec2 lateCamPos{0, 0};
    float camSpeed = 0;
    float camLimit = 0;
    float width = 0, height = 0;
    bool swipe = false;
};

}  // namespace wl
