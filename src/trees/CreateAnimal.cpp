#include "CreateAnimal.h"

#include "animals/KoalaControl.h"
#include "platform/scene.h"
#include "time/HourControl.h"
#include "trees/AnimalPlaces.h"

namespace wl {

namespace {
constexpr float kKoalaDepth = 1;          // local z on the segment: behind the branch piece
constexpr float kSlothDepth = -1;         // in front of it
constexpr Vec3 kSquirrelEntry{28, -7.5f, -6};  // beyond the right end of the woodland
constexpr float kOwlEntryY = 11;          // above the top of the view
constexpr float kOwlDepth = -6;
}  // namespace

void CreateAnimal::start() { startRoutine("COUNT", COUNT()); }

Routine CreateAnimal::COUNT() {
    for (;;) {
        co_await wait(kCountSeconds);
        TreePlaces& places = TreePlaces::of(scene());
        const size_t verticalTree = places.nearUpright(scene()).size();
        const size_t horizontalTree = places.nearHorizontal(scene()).size();
        leaf.clear();
        for (Object* cluster : scene().findActiveByTag("leaf"))
            if (cluster->localScale().x >= 0.2f && cluster->collider()->enabled()) leaf.push_back(cluster);
        koalas = scene().findActiveByTag("koala");
        sloths = scene().findActiveByTag("sloth");
        squirrels = scene().findActiveByTag("squirrel");
        owls = scene().findActiveByTag("owl");
        nuts = scene().findActiveByTag("nut");

        if (koalas.size() < verticalTree / kSegmentsPerKoala) New_koala();
        if (sloths.size() < horizontalTree / kSegmentsPerSloth) New_sloth();
        if (squirrels.size() < nuts.size() / kNutsPerSquirrel) New_squirrel();
        if (owls.size() < leaf.size() / kClustersPerOwl && hour(scene()) == Hour::Night) New_owl();
    }
}

// A clone of the animal halfway along the segment at the depth given; the segment's holder is
// named "TREE", the mark that an animal sits on it.
Object& CreateAnimal::seat(const Template& animal, Object& segment, float depth) {
    Object& holder = *segment.parent();
    holder.setName("TREE");
    Object& seated = scene().instantiate(animal);
    seated.setParent(&holder, true);
    seated.setLocalPosition({0, segment.localScale().y * 0.5f, depth});
    return seated;
}

// A newcomer takes a free segment, one no animal is marked on, where it keeps clear of the
// animals already there; with none such it does not come this time.
void CreateAnimal::New_koala() {
    const Holdings others(scene());
    Object* segment = pickPlace(
        scene().random(), TreePlaces::of(scene()).nearUpright(scene()),
        [&](const TreePlace& place) { return others.clear(place.seat(), place.seat(), KoalaControl::kRoom); },
        [](Object& piece) { return piece.parent()->name() != "TREE"; });
    if (!segment) return;
    Object& koalaClone = seat(*koala, *segment, kKoalaDepth);
    koalaClone.setLocalEuler({0, 0, segment->euler().z < 180 ? -90.0f : 90.0f});
}

// A sloth creeps from end to end of its segment: all of it keeps clear of the others.
void CreateAnimal::New_sloth() {
    const Holdings others(scene());
    Object* segment = pickPlace(
        scene().random(), TreePlaces::of(scene()).nearHorizontal(scene()),
        [&](const TreePlace& place) { return others.clear(place.base, place.tip, SlothControl::kRoom); },
        [](Object& piece) { return piece.parent()->name() != "TREE"; });
    if (!segment) return;
    Object& slothClone = seat(*sloth, *segment, kSlothDepth);
    const bool pointsLeft = segment->euler().z < 180;
    slothClone.setLocalEuler({0, 0, pointsLeft ? -90.0f : 90.0f});
    // Before the sloth starts, so that its first leg goes to the tip.
    if (pointsLeft) slothClone.behaviour<SlothControl>()->gotoend = true;
}

void CreateAnimal::New_squirrel() { scene().instantiate(*squirrel, kSquirrelEntry, {0, 0, 0}); }

void CreateAnimal::New_owl() {
    int newOwls = int(leaf.size()) / kClustersPerOwl - int(owls.size());
    Camera& cam = scene().camera();
    float left = cam.viewportToWorld({0, 0}).x, right = cam.viewportToWorld({1, 0}).x;
    for (int i = 0; i < newOwls; ++i)
        scene().instantiate(*owl, {scene().random().range(left, right), kOwlEntryY, kOwlDepth}, {0, 0, 0});
}

}  // namespace wl
