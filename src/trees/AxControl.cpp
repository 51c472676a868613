#include "AxControl.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/SoundControl.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/waits.h"

namespace wl {

namespace {

Vec2 pointerWorld(Scene& s) { return s.camera().screenToWorld(s.input().pointerPosition()); }

// Drawn in front of the front grass (z -20), so that a felled piece drops out of the picture past
// the ground rather than sinking into its soil.
constexpr float kFelledDepth = -21;
// The axe's blow: how fast a piece standing straight starts to tip, in radians a second. Its blade
// bites from the right, so such a piece tips over to the left.
constexpr float kBlowSpin = 0.6f;
// A piece whose weight lies less than this to either side of its cut stands straight.
constexpr float kStraight = 0.1f;
constexpr float kSceneBottom = -10;

// Box and polygon colliders of the piece and of everything active beneath it go off, so the piece
// falls through the scene; round ones (an animal's head) stay as they are.
void disableSolidShapes(Object& o) {
    if (Collider* c = o.collider(); c && c->kind != ColliderKind::Circle) c->setEnabled(false);
    for (Object* child : o.children())
        if (child->activeSelf()) disableSolidShapes(*child);
}

// Its branch pieces are trees no more: no animal counts them or goes to them.
void untagBranches(Object& o) {
    if (o.tag() == "tree") o.setTag("Untagged");
    for (Object* child : o.children()) untagBranches(*child);
}

void addRods(const Object& o, Vec2 cut, float& mass, Vec2& moment, float& inertia, std::vector<Vec2>& ends) {
    if (o.tag() == "tree") {
        const float thickness = o.localScale().x, length = o.localScale().y;
        const Vec2 base = o.position().xy(), tip = o.transformPoint({0, 1});
        const Vec2 middle = (base + tip) * 0.5f;
        const float m = thickness * length;
        mass += m;
        moment = moment + middle * m;
        const Vec2 arm = middle - cut;
        inertia += m * (arm.x * arm.x + arm.y * arm.y + length * length / 12);
        ends.push_back(base);
        ends.push_back(tip);
    }
    for (const Object* child : o.children()) addRods(*child, cut, mass, moment, inertia, ends);
}

Vec2 rotated(Vec2 v, float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}

}  // namespace

// Each branch piece is a rod as long and as thick as its segment.
AxControl::Weight AxControl::weigh(const Object& piece, Vec2 cut) {
    float mass = 0, inertia = 0;
    Vec2 moment{0, 0};
    std::vector<Vec2> ends;
    addRods(piece, cut, mass, moment, inertia, ends);
    Weight w{cut, cut};
    if (mass <= 0) return w;
    w.centre = moment * (1 / mass);
    w.gyration = inertia / mass;
    for (Vec2 e : ends) w.reach = std::max(w.reach, distance(e, w.centre));
    w.reach += 2;  // a cluster or an animal at an end
    return w;
}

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
    const Weight weight = weigh(*tree, tree->position().xy());
    untagBranches(*tree);
    // The joint at the cut stays behind with the stump, so the falling piece shows none.
    for (Object* child : tree->children())
        if (child->name() == "corner(Clone)") {
            if (Sprite* joint = child->sprite()) joint->shown = false;
            break;
        }
    tree->addSortingGroup();
    startRoutine("Fall", Fall(tree, weight));
    SoundControl::SE(scene(), treeCutSound);
}

// The piece tips over about its cut, the way its weight leans (away from the blade when it stands
// straight), faster and faster as a falling tree does; once it lies level it is free of the stump
// and drops, turning on, out of the bottom of the scene, where it goes with all it carries.
Routine AxControl::Fall(ObjectRef felled, Weight weight) {
    const Vec2 cut = weight.cut;
    const float standing = felled->euler().z * kDegToRad;
    const float gravity = scene().physics().gravity().length();
    const Vec2 lean = weight.centre - cut;
    float turned = 0;
    float spin = lean.x > kStraight ? -kBlowSpin : kBlowSpin;  // counter-clockwise is to the left
    Vec2 centre = weight.centre, velocity{0, 0};
    bool onTheStump = lean.y > 0;
    for (Object* piece = felled.get(); piece; piece = felled.get()) {
        const float dt = co_await frameTime();
        if (onTheStump) {
            // The weight's pull about the cut turns it.
            const Vec2 arm = rotated(lean, turned);
            if (weight.gyration > 0) spin -= gravity * arm.x / weight.gyration * dt;
            turned += spin * dt;
            centre = cut + rotated(lean, turned);
            if (centre.y <= cut.y) {
                onTheStump = false;
                const Vec2 now = centre - cut;
                velocity = Vec2{-now.y, now.x} * spin;  // the centre's, as it leaves the stump
            }
        } else {
            velocity.y -= gravity * dt;
            centre = centre + velocity * dt;
            turned += spin * dt;
        }
        const Vec2 origin = onTheStump ? cut : centre + rotated(cut - weight.centre, turned);
        piece->setPosition({origin.x, origin.y, kFelledDepth});
        piece->setEuler({0, 0, (standing + turned) * kRadToDeg});
        if (centre.y + weight.reach < kSceneBottom) {
            scene().destroy(*piece);
            co_return;
        }
        co_await nextFrame();
    }
}

void AxControl::RESET() {
    setAx = false;
    stopRoutine("Flash");
    if (Object* tree = parentTree.get()) tree->setEuler(defaultRot);
    object().setPosition(defaultPos);
}

}  // namespace wl
