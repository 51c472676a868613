#pragma once
#include <vector>

#include "animals/SlothControl.h"
#include "platform/behaviour.h"

namespace wl {

// Brings the animals as the woodland grows: every few seconds it counts the segments that stand
// near upright or lie near horizontal, the leaf clusters, the nuts and the animals, and adds a
// koala, a sloth or a squirrel where there are fewer than the woodland can hold, and owls at night
// as many as find a cluster to perch on clear of the others.
// A koala or a sloth takes a free segment, clear of the animals already there.
class CreateAnimal : public Behaviour {
public:
    WL_BEHAVIOUR(CreateAnimal)
    void describe(Describer& d) override {
        d.resource("koala", koala);
        d.resource("sloth", sloth);
        d.carries<SlothControl>(sloth);
        d.resource("squirrel", squirrel);
        d.resource("owl", owl);
        // The leaf clusters it counts are clones of this template; their colliders say which may be tapped.
        d.resource("leaf", leafCluster);
        d.carries(leafCluster, Describer::Needs::Collider);
        d.child(leafCluster, "owl_stop", owlStop);
    }
    void start() override;

    static constexpr float kCountSeconds = 5;
    static constexpr int kSegmentsPerKoala = 6;
    static constexpr int kSegmentsPerSloth = 6;
    static constexpr int kNutsPerSquirrel = 3;
    static constexpr int kClustersPerOwl = 2;

private:
    Routine COUNT();
    Object& seat(const Template& animal, Object& segment, float depth);
    void New_koala();
    void New_sloth();
    void New_squirrel();
    void New_owl();

    const Template* koala = nullptr;
    const Template* sloth = nullptr;
    const Template* squirrel = nullptr;
    const Template* owl = nullptr;
    const Template* leafCluster = nullptr;
    ClonedChild owlStop;  // where on a cluster an owl perches
    std::vector<ObjectRef> leaf;
    std::vector<Object*> koalas, sloths, squirrels, owls, nuts;
};

}  // namespace wl
