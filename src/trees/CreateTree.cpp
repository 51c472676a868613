#include "CreateTree.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/CameraControl.h"
#include "app/SoundControl.h"
#include "platform/layers.h"
#include "platform/animator.h"
#include "platform/prefab.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace wl {

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kSproutFade = 0.25;  // seconds: the sprout template's "gone" state, and a frame
constexpr float kThinnest = 0.2f;
// The bend, in degrees, up to which a joint needs no disc: the bark of the segment before runs on
// past its tip by six hundredths of its length (sprite/branch), which covers the wedge such a bend
// opens even at the thickest joint of the shortest segments.
constexpr float kStraightOn = 5;
}

void CreateTree::ClickDown() {
    Scene& woodland = scene();
    Camera& cam = woodland.camera();
    Vec2 screen = woodland.input().pointerPosition();
    // Presses in the edge strips belong to the camera's swipe.
    if (!CameraControl::shared(scene()).rect.contains(cam.screenToViewport(screen))) return;
    Vec2 at = cam.screenToWorld(screen);
    Collider* pressed = woodland.physics().queryPoint(at);
    Object* hit = pressed ? woodland.physics().ownerOf(pressed) : nullptr;
    // Nothing to grow from: no collider, or one with nothing to hang a tree under.
    if (!hit || !hit->parent()) return;
    parentTree = hit->parent();
    height = hit->localScale().y;
    hitTag = hit->tag();
    // A branch starts a little thinner than the segment it grows from; a trunk is one unit thick.
    thickness = hitTag == "tree" ? hit->localScale().x * 0.9f : 1.0f;
    latePos = at;
    click = true;
    // While the tree grows, a finger resting in an edge strip scrolls the view.
    CameraControl::FOLLOW(object());
    // The first segment waits for the finger to move a unit; a seedling answers the press now.
    if (hitTag != "tree") {
        dropSprout();
        sproutObj = &woodland.instantiate(*sprout, {at.x, at.y, sprout->position.z}, {0, 0, 0});
    }
}

void CreateTree::dropSprout() {
    Object* shown = sproutObj.get();
    sproutObj = {};
    if (!shown) return;
    shown->animator()->setTrigger("done");
    scene().destroy(*shown, kSproutFade);
}

void CreateTree::update() {
    if (!click) return;
    Scene& woodland = scene();
    Vec2 finger = woodland.camera().screenToWorld(woodland.input().pointerPosition());
    float length = distance(finger, latePos);
    // A new segment only once the finger is a whole unit past the last tip.
    if (length < 1) return;
    // The first segment waits until the finger has left the ground's surface.
    if (treeNo == 0 && woodland.physics().queryPoint(finger, kAllLayers, -2, -1)) {
        latePos = finger;
        return;
    }
    Object* parent = parentTree.get();
    if (!parent) {  // what we were growing from was felled mid-drag
        click = false;
        treeNo = 0;
        dropSprout();
        return;
    }
    // The trunk takes over from the seedling.
    dropSprout();
    const bool widerThanTheTip = thickness < kThinnest;
    thickness = std::max(thickness, kThinnest);
    Object& holder = woodland.create("tree");
    holder.setPosition({latePos.x, latePos.y, 0});
    holder.setParent(parent, true);
    // A branch starts on the centre line of the pressed segment, between its base and tip.
    if (treeNo == 0 && hitTag == "tree") {
        Vec3 local = holder.localPosition();
        holder.setLocalPosition({0, std::clamp(local.y, 0.0f, height), 0});
        latePos = holder.position().xy();
        length = distance(finger, latePos);
    }
    Object& cornerPiece = woodland.instantiate(*corner, {latePos.x, latePos.y, 0}, {0, 0, 0});
    cornerPiece.setLocalScale({thickness, thickness, 1});
    cornerPiece.setParent(&holder, true);
    Object& branchPiece = woodland.instantiate(*branch, {latePos.x, latePos.y, 0}, {0, 0, 0});
    branchPiece.setLocalScale({thickness, length, 1});
    branchPiece.setParent(&holder, true);
    branchPiece.setLayer(layer::kBranches);
    // The segment's length runs along the holder's y axis: turn it from the old tip to the finger.
    float angle = std::atan2(finger.y - latePos.y, finger.x - latePos.x) * 57.29578f;
    holder.setEuler({0, 0, angle - 90});
    // Segments nearer to horizontal than vertical are solid, so animals can sit on them.
    float turn = branchPiece.euler().z;
    if ((turn > 45 && turn < 135) || (turn > 225 && turn < 315)) branchPiece.collider()->setTrigger(false);
    // Going on straight from the tip of the segment before, as wide as that tip, it shows no
    // joint: the bark that tip carries on past its end lies under this one and covers it.
    if (treeNo > 0 && !widerThanTheTip && std::abs(std::remainder(turn - parent->euler().z, 360.0f)) <= kStraightOn)
        cornerPiece.sprite()->shown = false;
    parentTree = &holder;
    lateBranch = &branchPiece;
    latePos = finger;
    thickness *= 0.9f;
    treeNo += 1;
    SoundControl::SE_only(scene(), treeNewSound);
}

void CreateTree::ClickUp() {
    Scene& woodland = scene();
    if (treeNo != 0) {
        Object* parent = parentTree.get();
        // No leaves where a collider at depth 10 or more stands.
        if (parent && !woodland.physics().queryPoint(latePos, kAllLayers, 10, kInf)) {
            Object& leafHolder = woodland.create("leaf");
            leafHolder.setPosition({latePos.x, latePos.y, -5});
            leafHolder.setParent(parent, true);
            Object& cluster = woodland.instantiate(*leaf, {latePos.x, latePos.y, -5}, {0, 0, 0});
            cluster.setLocalScale({thickness * 2, thickness * 2, 1});
            cluster.setParent(&leafHolder, true);
            if (Object* lastPiece = lateBranch.get()) lastPiece->collider()->setTrigger(true);
        }
        treeNo = 0;
    }
    click = false;
    dropSprout();
}

}  // namespace wl
