#include "CameraControl.h"

#include <algorithm>
#include <cmath>

#include "platform/scene.h"

namespace wl {

namespace {
constexpr float kWoodlandEnd = 25;  // the woodland spans x -25 to 25
}

void CameraControl::FOLLOW(Object& held) {
    Shared& state = shared(held.scene());
    state.followObj = &held;
    state.follow = true;
}

void CameraControl::FOLLOW_END(Object& held) {
    Shared& state = shared(held.scene());
    if (state.followObj == ObjectRef(&held)) state.follow = false;
}

void CameraControl::start() {
    // Presses in the edge strips are the swipe's alone: no object under them takes them.
    scene().setPlayArea(shared(scene()).rect);
    SetCam();
}

void CameraControl::SetCam() {
    Camera& cam = scene().camera();
    width = float(cam.screenWidth());
    height = float(cam.screenHeight());
    float right = cam.viewportToWorld({1, 1}).x;
    float left = cam.viewportToWorld({0, 0}).x;
    camLimit = (right - left) * 0.5f;
    startRoutine("ResetCam", ResetCam());
}

Routine CameraControl::ResetCam() {
    Camera& cam = scene().camera();
    co_await until([&] { return float(cam.screenWidth()) != width || float(cam.screenHeight()) != height; });
    SetCam();
}

void CameraControl::update() {
    Input& input = scene().input();
    Camera& cam = scene().camera();
    Shared& state = shared(scene());
    const float dt = scene().deltaTime();
    Object& self = object();
    auto pointerWorld = [&] { return cam.screenToWorld(input.pointerPosition()); };
    Vec2 viewport = cam.screenToViewport(input.pointerPosition());

    // While a card is up the pointer is the card's: no swipes start under it.
    const bool carded = scene().pointerModal() != nullptr;
    // Every press stops a glide; one in an edge strip starts a swipe.
    if (input.pointerPressed()) {
        if (!state.rect.contains(viewport) && !carded) {
            latePos = pointerWorld();
            swipe = true;
        }
        camSpeed = 0;
    }
    // Any release ends the swipe and edge scrolling.
    if (input.pointerReleased()) {
        swipe = false;
        state.follow = false;
    }
    // The view follows the finger.
    if (swipe) {
        camSpeed = pointerWorld().x - latePos.x;
        state.swiped += std::fabs(camSpeed);
    }
    // Edge scrolling lasts only while the pointer is down. The press handler that asks for it
    // runs after this step, so a release in the same frame would otherwise leave it on.
    if (!input.pointerHeld()) state.follow = false;
    // Edge scrolling at 5 units a second while the finger rests in a strip.
    if (state.follow) {
        if (state.rect.contains(viewport)) camSpeed = lerp(camSpeed, 0.0f, dt * 4.5f);
        else camSpeed = viewport.x > 0.5f ? dt * -5 : dt * 5;
    }
    // Glide and slow down.
    if (!swipe && !state.follow) camSpeed = lerp(camSpeed, 0.0f, dt * 4.5f);
    // Move, keeping the view's edges inside the woodland; a view wider than it stands centred.
    Vec3 pos = self.position();
    float room = std::max(kWoodlandEnd - camLimit, 0.0f);
    float x = std::clamp(pos.x - camSpeed, -room, room);
    self.setPosition({x, 0, 0});
    // Measured after the move, so next frame's swipe speed is the finger's motion alone.
    latePos = pointerWorld();
    // Parallax: the near layer against the view, the far layer with it.
    float f = (x - lateCamPos.x) * 0.7f;
    if (Object* n = nearObj.get()) {
        Vec3 p = n->position();
        n->setPosition({p.x - f, p.y, p.z});
    }
    if (Object* fa = farObj.get()) {
        Vec3 p = fa->position();
        fa->setPosition({p.x + f, p.y, p.z});
    }
    lateCamPos = {x, 0};
}

}  // namespace wl
