#include "KoalaControl.h"

#include "app/SoundControl.h"
#include "platform/animator.h"
#include "platform/scene.h"
#include "time/SeasonControl.h"
#include "trees/TreeShape.h"

namespace wl {

namespace {
constexpr float kLowestSegmentY = -4;
}  // namespace

void KoalaControl::start() { startRoutine("CHANGE", CHANGE()); }

Routine KoalaControl::CHANGE() { co_await showInWinter(scene(), *santahat); }

void KoalaControl::Click() {
    anim->setTrigger("touch");
    SoundControl::SE(scene(), koalaSound);
}

void KoalaControl::MoveTree() {
    verticalTree.clear();
    // Candidates are gathered before any rename, so the koala's own segment and every segment
    // another animal sits on are left out; so is a piece without a holder to sit on.
    for (Object* piece : scene().findActiveByTag("tree")) {
        Vec2 v = scene().camera().worldToViewport(piece->position().xy());
        if (!rect.contains(v)) continue;
        if (!piece->parent() || piece->parent()->name() == "TREE") continue;
        if (!(piece->position().y > kLowestSegmentY)) continue;
        float thickness = piece->localScale().x;
        if (!(0.3f <= thickness && thickness <= 0.9f)) continue;
        if (!tree::nearUpright(piece->euler().z)) continue;
        verticalTree.push_back(piece);
    }
    if (!verticalTree.empty()) {
        // A koala placed straight into the woodland has no segment of its own to free.
        if (Object* own = object().parent()) own->setName("tree");
        Object& chosen = *verticalTree[scene().random().range(0, int(verticalTree.size()))];
        Object& holder = *chosen.parent();
        holder.setName("TREE");
        object().setParent(&holder, true);
        object().setLocalPosition({0, chosen.localScale().y * 0.5f, 0});
        object().setLocalEuler({0, 0, chosen.euler().z < 180 ? -90.0f : 90.0f});
    }
    anim->setTrigger("touch");
}

}  // namespace wl
