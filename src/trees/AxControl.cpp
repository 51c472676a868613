#include "AxControl.h"

#include "app/SoundControl.h"
#include "platform/scene.h"

namespace wl {

namespace {

Vec2 pointerWorld(Scene& s) { return s.camera().screenToWorld(s.input().pointerPosition()); }

// Box and polygon colliders of the piece and of everything active beneath it go off, so the piece
// falls through the scene; round ones (an animal's head) stay as they are.
void disableSolidShapes(Object& o) {
    if (Collider* c = o.collider(); c && c->kind != ColliderKind::Circle) c->setEnabled(false);
    for (Object* child : o.children())
        if (child->activeSelf()) disableSolidShapes(*child);
}

}  // namespace

void AxControl::start() {
    defaultPos = object().position();
    startRoutine("ResetCheck", ResetCheck());
}

void AxControl::ClickDown() {
    Scene& s = scene();
    // A press on another tree takes the axe back first, so that the tree it was set on stands
    // straight again before this one's rotation is kept.
    if (setAx) RESET();
    clickPos = pointerWorld(s);
    // The branch piece pressed; its parent is the segment holder.
    Object* piece = s.pressTarget();
    parentTree = piece ? piece->parent() : nullptr;
    if (Object* holder = parentTree.get()) defaultRot = holder->euler();
}

void AxControl::ClickUp() {
    // A drag grows a branch; only a tap sets the axe.
    if (distance(pointerWorld(scene()), clickPos) >= 1) return;
    if (!parentTree) return;
    setAx = true;
    object().setPosition({clickPos.x, clickPos.y, object().position().z});
    startRoutine("Flash", Flash());
    SoundControl::SE(scene(), axSound);
}

void AxControl::ClickAx() {
    if (!setAx) return;
    CUT();
    RESET();
}

// Any other press takes the axe back too. Checked after the frame's pointer handlers, so that
// the axe is still standing where it was set when a press on it is routed.
Routine AxControl::ResetCheck() {
    for (;;) {
        co_await nextFrame();
        if (setAx && scene().input().pointerPressed()) RESET();
    }
}

Routine AxControl::Flash() {
    for (;;) {
        if (Object* t = parentTree.get()) t->setEuler(t->euler() + Vec3{0, 0, 1});
        co_await wait(0.1);
        if (Object* t = parentTree.get()) t->setEuler(t->euler() - Vec3{0, 0, 1});
        co_await wait(0.1);
    }
}

void AxControl::CUT() {
    Object* tree = parentTree.get();
    if (!tree) return;
    disableSolidShapes(*tree);
    tree->setParent(nullptr, true);
    // The joint at the cut stays behind with the stump, so the falling piece shows none.
    for (Object* child : tree->children())
        if (child->name() == "corner(Clone)") {
            if (Sprite* joint = child->sprite()) joint->shown = false;
            break;
        }
    tree->addSortingGroup();
    tree->addBody();
    scene().destroy(*tree, kFelledLifetime);
    SoundControl::SE(scene(), treeCutSound);
}

void AxControl::RESET() {
    setAx = false;
    stopRoutine("Flash");
    if (Object* tree = parentTree.get()) tree->setEuler(defaultRot);
    object().setPosition(defaultPos);
}

}  // namespace wl
