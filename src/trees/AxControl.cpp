#include "AxControl.h"

#include <limits>

#include "app/SoundControl.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace wl {

namespace {

constexpr float kAnyDepth = std::numeric_limits<float>::infinity();

Vec2 pointerWorld(Scene& s) { return s.camera().screenToWorld(s.input().pointerPosition()); }

// Box and polygon colliders of the piece and of everything active beneath it go off, so the piece
// falls through the scene; round ones (an animal's head) stay as they are.
void disableSolidShapes(Object& o) {
    if (Collider* c = o.collider(); c && c->kind != ColliderKind::Circle) c->setEnabled(false);
    for (Object* child : o.children())
        if (child->activeSelf()) disableSolidShapes(*child);
}

}  // namespace

void AxControl::start() { defaultPos = object().position(); }

void AxControl::ClickDown() {
    Scene& s = scene();
    clickPos = pointerWorld(s);
    // The branch piece under the press; the axe itself may rest in front of it and is no tree.
    Collider* c = s.physics().queryPoint(clickPos, kDefaultQueryMask, -kAnyDepth, kAnyDepth,
                                         [this](Object& o) { return &o != &object(); });
    Object* piece = c ? s.physics().ownerOf(c) : nullptr;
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

void AxControl::update() {
    Scene& s = scene();
    if (!s.input().pointerPressed() || !setAx) return;
    Collider* c = s.physics().queryPoint(pointerWorld(s));
    Object* hit = c ? s.physics().ownerOf(c) : nullptr;
    if (hit && hit->name() == "ax") CUT();
    RESET();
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
