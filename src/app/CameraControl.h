#pragma once
#include "platform/behaviour.h"
#include "platform/scene.h"

namespace wl {

// Moves the view along the 50-unit woodland: swipes from the edge strips, a glide after them,
// edge scrolling while something is held, and two parallax layers.
class CameraControl : public Behaviour {
public:
    WL_BEHAVIOUR(CameraControl)
    struct Shared {
        Rect rect{0.05f, 0, 0.9f, 1};  // the play area in viewport units; the rest are edge strips
        ObjectRef followObj;           // what the view scrolls for while it is held in an edge strip
        bool follow = false;
        // How far fingers have dragged in swipes since the start, in world units, however little
        // room the view had to follow: on a wide screen a whole swipe may move it not at all.
        float swiped = 0;
        void describe(ClassDescriber& d) const {
            d.shared("rect", rect);
            d.shared("followObj", followObj);
            d.shared("follow", follow);
            d.shared("swiped", swiped);
        }
    };
    static Shared& shared(const Scene& scene) { return scene.classState<Shared>(); }
    void describe(Describer& d) override {
        // A woodland may have no parallax layers.
        d.optional("nearObj", nearObj);
        d.optional("farObj", farObj);
    }
    void start() override;
    void update() override;

    // The view scrolls while the held object rests in an edge strip, until FOLLOW_END for it.
    static void FOLLOW(Object& held);
    static void FOLLOW_END(Object& held);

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
