#include "CreateAnimal.h"

#include "animals/KoalaControl.h"
#include "animals/OwlControl.h"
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
        const size_t uprightPlaces = places.nearUpright(scene()).size();
        const size_t levelPlaces = places.nearHorizontal(scene()).size();
        leaf.clear();
        for (Object* cluster : scene().findActiveByTag("leaf"))
            if (cluster->localScale().x >= 0.2f && cluster->collider()->enabled()) leaf.push_back(cluster);
        koalas = scene().findActiveByTag("koala");
        sloths = scene().findActiveByTag("sloth");
        squirrels = scene().findActiveByTag("squirrel");
        owls = scene().findActiveByTag("owl");
        nuts = scene().findActiveByTag("nut");

        if (koalas.size() < uprightPlaces / kSegmentsPerKoala) New_koala();
        if (sloths.size() < levelPlaces / kSegmentsPerSloth) New_sloth();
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

// Only as many owls come as find a place, and each is offered its own: a free cluster whose perch
// keeps clear of every owl's and of the others coming, looked for from a cluster drawn at random.
// An owl that found none would come and go unseen, and cost the frame.
void CreateAnimal::New_owl() {
    const int wanted = int(leaf.size()) / kClustersPerOwl - int(owls.size());
    OwlControl::Perches perches = OwlControl::taken(scene());
    std::vector<Object*> offers;
    const size_t first = size_t(scene().random().range(0, int(leaf.size())));
    for (size_t k = 0; k < leaf.size() && int(offers.size()) < wanted; ++k) {
        Object* cluster = leaf[(first + k) % leaf.size()].get();
        if (!cluster || !cluster->parent() || cluster->parent()->name() == "LEAF") continue;
        const Vec2 perch = owlStop.in(*cluster)->position().xy();
        if (!perches.clear(perch)) continue;
        perches.add(perch);
        offers.push_back(cluster);
    }
    Camera& cam = scene().camera();
    float left = cam.viewportToWorld({0, 0}).x, right = cam.viewportToWorld({1, 0}).x;
    for (Object* cluster : offers) {
        Object& newcomer = scene().instantiate(*owl, {scene().random().range(left, right), kOwlEntryY, kOwlDepth}, {0, 0, 0});
        newcomer.behaviour<OwlControl>()->offered = cluster;
    }
}

}  // namespace wl
