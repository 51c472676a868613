#include "SystemControl.h"

#include <cmath>

#include "app/CameraControl.h"
#include "app/SoundControl.h"
#include "platform/animator.h"
#include "platform/layers.h"
#include "platform/physics.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/store.h"

#ifndef WOODLAND_STORE_ID
#define WOODLAND_STORE_ID "com.woodland.toy"
#endif

namespace wl {

const char* SystemControl::storeLink() { return "market://details?id=" WOODLAND_STORE_ID; }

void SystemControl::onCreate() {
    // Frames paced by the toy's own cap, the same on every display.
    scene().system().vsync = false;
    scene().system().frameCap = 60;
}

void SystemControl::start() {
    Scene& s = scene();
    startRoutine("Edges", Edges());
    // One finger plays at a time: a second one must not start another drag.
    s.system().multiTouch = false;
    // A held snowball passes through branches, the mushroom and the rock.
    s.physics().setLayersCollide(layer::kBranches, layer::kHeldSnowball, false);
    playCount = s.store().get("TUTORIAL");
    review = s.store().get("REVIEW");
    // The first run teaches; every later one counts itself and may ask for a review.
    if (playCount != 0) {
        playCount = s.store().add("TUTORIAL", 1);
        s.store().flush();
        if (review == 0) REVIEW();
    } else {
        tutorial->setActive(true);
        startRoutine("Tutorial", Tutorial());
    }
}

Routine SystemControl::Tutorial() {
    Scene& s = scene();
    // Two drags that each ended in a leaf cluster.
    co_await until([&s] { return s.countActiveByTag("leaf") > 1; });
    anim->animator()->setTrigger("next");
    Vec2 from = object().position().xy();
    const float swipedBefore = CameraControl::shared(s).swiped;
    // The view has been swiped on, or the finger has swiped as far where the screen is too wide
    // for the view to move that much.
    co_await until([this, &s, from, swipedBefore] {
        return distance(object().position().xy(), from) > kTutorialSwipe ||
               CameraControl::shared(s).swiped - swipedBefore > kTutorialSwipe;
    });
    tutorial->setActive(false);
    playCount = s.store().add("TUTORIAL", 1);
    s.store().flush();
}

Routine SystemControl::Edges() {
    Camera& cam = scene().camera();
    for (;;) {
        // At the borders of the view, again whenever the screen changes its size (a turned phone,
        // a browser gone full screen), so the hint at the edge never stands off it.
        rightArea->setPosition({cam.viewportToWorld({1, 1}).x, 0, 0});
        leftArea->setPosition({cam.viewportToWorld({0, 0}).x, 0, 0});
        const int width = cam.screenWidth(), height = cam.screenHeight();
        co_await until([&cam, width, height] { return cam.screenWidth() != width || cam.screenHeight() != height; });
    }
}

void SystemControl::REVIEW() {
    popup->setActive(true);
    // Play stops behind the card: presses anywhere reach only its buttons.
    scene().setPointerModal(popup.get());
    if (scene().system().language == "ja") popup->sprite()->asset = popupJapanese;
}

void SystemControl::SUBMIT() {
    if (auto& open = scene().system().openUrl) open(storeLink());
    CANCEL();
}

void SystemControl::CANCEL() {
    popup->setActive(false);
    scene().setPointerModal(nullptr);
    scene().store().set("REVIEW", 1);
    scene().store().flush();
    SoundControl::SE(scene(), buttonSound);
}

void SystemControl::update() {
    // Holding D erases the store; nothing else changes in this run.
    if (scene().input().key('D')) scene().store().eraseAll();
}

}  // namespace wl
