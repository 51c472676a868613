#include "CreateAnimal.h"

#include "platform/scene.h"
#include "time/HourControl.h"
#include "trees/TreeShape.h"

namespace wl {

namespace {
constexpr float kLowestCountedY = -4;     // segments at or below this stand in the undergrowth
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
        verticalTree.clear();
        horizontalTree.clear();
        leaf.clear();
        for (Object* piece : scene().findActiveByTag("tree")) {
            // An animal sits on the holder of its segment: a piece with none has no place for one.
            if (!piece->parent() || !(piece->position().y > kLowestCountedY)) continue;
            float thickness = piece->localScale().x;
            float turn = piece->euler().z;
            if (0.3f <= thickness && thickness <= 0.9f && tree::nearUpright(turn)) verticalTree.push_back(piece);
            if (0.2f <= thickness && thickness <= 0.9f && tree::nearHorizontal(turn)) horizontalTree.push_back(piece);
        }
        for (Object* cluster : scene().findActiveByTag("leaf"))
            if (cluster->localScale().x >= 0.2f && cluster->collider()->enabled()) leaf.push_back(cluster);
        koalas = scene().findActiveByTag("koala");
        sloths = scene().findActiveByTag("sloth");
        squirrels = scene().findActiveByTag("squirrel");
        owls = scene().findActiveByTag("owl");
        nuts = scene().findActiveByTag("nut");

        if (koalas.size() < verticalTree.size() / kSegmentsPerKoala) New_koala();
        if (sloths.size() < horizontalTree.size() / kSegmentsPerSloth) New_sloth();
        if (squirrels.size() < nuts.size() / kNutsPerSquirrel) New_squirrel();
        if (owls.size() < leaf.size() / kClustersPerOwl && hour(scene()) == Hour::Night) New_owl();
    }
}

// A clone of the animal halfway along the segment at the depth given; the segment's holder is
// named "TREE", the mark that an animal sits on it (the choice of segment does not look at it).
Object& CreateAnimal::seat(const Template& animal, Object& segment, float depth) {
    Object& holder = *segment.parent();
    holder.setName("TREE");
    Object& seated = scene().instantiate(animal);
    seated.setParent(&holder, true);
    seated.setLocalPosition({0, segment.localScale().y * 0.5f, depth});
    return seated;
}

void CreateAnimal::New_koala() {
    Object& segment = *verticalTree[scene().random().range(0, int(verticalTree.size()))].get();
    Object& koalaClone = seat(*koala, segment, kKoalaDepth);
    koalaClone.setLocalEuler({0, 0, segment.euler().z < 180 ? -90.0f : 90.0f});
}

void CreateAnimal::New_sloth() {
    Object& segment = *horizontalTree[scene().random().range(0, int(horizontalTree.size()))].get();
    Object& slothClone = seat(*sloth, segment, kSlothDepth);
    const bool pointsLeft = segment.euler().z < 180;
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
