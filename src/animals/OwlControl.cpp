#include "OwlControl.h"

#include <algorithm>

#include "app/SoundControl.h"
#include "platform/animator.h"
#include "platform/scene.h"
#include "time/HourControl.h"
#include "time/SeasonControl.h"

namespace wl {

namespace {
constexpr float kSmallestCluster = 0.2f;

// Names the cluster's holder "LEAF" or "leaf". A cluster placed straight into the woodland has no
// holder: no owl can mark it, so none chooses it.
void markHolder(Object& cluster, const char* mark) {
    if (Object* holder = cluster.parent()) holder->setName(mark);
}
}  // namespace

void OwlControl::start() {
    startPos = object().position();
    startRoutine("CHANGE", CHANGE());
    SEARCH();
}

// Clusters grow close together at the tips of neighbouring trees, and an owl on each would stand
// one in front of the other: a perch keeps both owls' rooms from every other owl's.
void OwlControl::SEARCH() {
    leaf.clear();
    const Perches others = taken(scene(), &object());
    for (Object* cluster : scene().findActiveByTag("leaf")) {
        if (!cluster->parent() || cluster->parent()->name() == "LEAF") continue;
        if (cluster->localScale().x < kSmallestCluster) continue;
        if (!cluster->collider()->enabled()) continue;
        if (!others.clear(owlStop.in(*cluster)->position().xy())) continue;
        leaf.push_back(cluster);
    }
    if (leaf.empty()) return;
    if (targetLeaf) markHolder(*targetLeaf.get(), "leaf");
    const bool offeredFree = offered && std::find(leaf.begin(), leaf.end(), offered.get()) != leaf.end();
    targetLeaf = offeredFree ? offered.get() : leaf[scene().random().range(0, int(leaf.size()))];
    offered = nullptr;
    choseOnce = true;
    markHolder(*targetLeaf.get(), "LEAF");
    targetPos = owlStop.in(*targetLeaf.get())->position();
    leafCol = targetLeaf->collider();
    perchOff();
    anim->setBool("fly", true);
    fly = true;
    SoundControl::SE_only(scene(), flySound);
}

void OwlControl::Perches::add(Vec2 perch) {
    byX_.insert(std::upper_bound(byX_.begin(), byX_.end(), perch.x, [](float x, Vec2 p) { return x < p.x; }), perch);
}

bool OwlControl::Perches::clear(Vec2 place) const {
    const float apart = 2 * kRoom;
    auto first = std::lower_bound(byX_.begin(), byX_.end(), place.x - apart, [](Vec2 p, float x) { return p.x < x; });
    for (auto p = first; p != byX_.end() && p->x <= place.x + apart; ++p)
        if (distance(*p, place) < apart) return false;
    return true;
}

OwlControl::Perches OwlControl::taken(Scene& scene, const Object* leaving) {
    Perches perches;
    for (Object* other : scene.tagged("owl")) {
        const OwlControl* owl = other->behaviour<OwlControl>();
        if (other == leaving || !other->activeInHierarchy() || !owl || owl->escape || !owl->targetLeaf) continue;
        perches.add(owl->owlStop.in(*owl->targetLeaf.get())->position().xy());
    }
    return perches;
}

// Off its cluster, facing upright, keeping where it is in the world.
void OwlControl::perchOff() {
    if (!object().parent()) return;
    object().setParent(nullptr, true);
    object().setEuler({0, 0, 0});
}

void OwlControl::update() {
    if (fly) {
        Vec3 at = moveTowards(object().position(), targetPos, speed * scene().deltaTime());
        object().setPosition(at);
        if (at == targetPos) {
            fly = false;
            // From now on it moves with its cluster: if the tree falls, the owl falls with it.
            object().setParent(targetLeaf.get(), true);
            object().setLocalEuler({0, 0, 0});
            anim->setBool("fly", false);
        }
    }
    if (escape) {
        Vec3 at = moveTowards(object().position(), startPos, escSpeed * scene().deltaTime());
        object().setPosition(at);
        if (at == startPos) scene().destroy(object());
    } else {
        // A felled cluster is gone with its tree: that is a collider switched off for good. An owl
        // whose first search found no free cluster has none, and goes home the same way.
        bool clusterTappable = targetLeaf && leafCol->enabled();
        if (!clusterTappable || hour(scene()) == Hour::Morning) {
            collider->setEnabled(false);
            if (targetLeaf) markHolder(*targetLeaf.get(), "leaf");
            perchOff();
            anim->setBool("fly", true);
            fly = false;
            escape = true;
            // One that never chose a cluster never came into view: it goes without a sound.
            if (choseOnce) SoundControl::SE_only(scene(), flySound);
        }
    }
}

void OwlControl::Click() { SEARCH(); }

Routine OwlControl::CHANGE() { co_await showInWinter(scene(), *santahat); }

}  // namespace wl
