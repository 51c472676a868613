#pragma once
// Where koalas and sloths may sit, and what those already there hold.
//
// The places are the segments of the woodland sorted by shape: near upright (koalas cling to
// them) and near horizontal (sloths creep along them), each with its base above the undergrowth
// and of a thickness the animal can hold. A segment is sorted once, by the shape it grew in, the
// first time the places are asked for after it grew; so asking costs what grew since, not what
// stands. Each keeps where its segment lies as it grew (a standing segment does not move), so the
// choice of a place weighs where it lies without reaching into thousands of objects. A segment
// felled since (no longer tagged "tree") or gone leaves the lists the next time they are asked for.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"

namespace wl {

class Scene;
class Random;

// A branch piece and where it lies: from its base to its tip.
struct TreePlace {
    ObjectRef piece;
    Vec2 base, tip;
    // Where a koala sits on it: halfway along.
    Vec2 seat() const { return (base + tip) * 0.5f; }
};

class TreePlaces {
public:
    static TreePlaces& of(Scene& scene);

    // The standing branch pieces of each shape, in the order they grew.
    const std::vector<TreePlace>& nearUpright(Scene& scene);
    const std::vector<TreePlace>& nearHorizontal(Scene& scene);

    // The piece, if it still stands in the woodland.
    static Object* standing(const ObjectRef& piece);

private:
    void catchUp(Scene& scene);

    std::vector<TreePlace> upright_;
    std::vector<TreePlace> horizontal_;
    uint64_t sortedUpTo_ = 0;  // the serial of the last branch piece sorted
    size_t taggedSeen_ = 0;    // how many pieces the tag's index held then: fewer now, and some left
};

// One of the standing places, each as likely, that `fits` takes for where it lies and `takes` for
// what it is (its piece, still standing); null when none will do. A few places drawn at random are
// tried first, so that where most places fit the choice costs a few tries rather than a look at
// every one; then all are looked at, where they lie first.
Object* pickPlace(Random& random, const std::vector<TreePlace>& places, const std::function<bool(const TreePlace&)>& fits,
                  const std::function<bool(Object&)>& takes);

// What the koalas and sloths hold now: a koala the point on its segment where it sits, a sloth
// the whole of its segment, from end to end of which it creeps. A newcomer keeps clear of each by
// both their rooms, so that no two bodies overlap.
class Holdings {
public:
    // Every koala and sloth in the scene but `leaving` (the one that looks for a new place).
    explicit Holdings(Scene& scene, const Object* leaving = nullptr);
    // Whether an animal of the given room holding from `from` to `to` keeps clear of them all.
    bool clear(Vec2 from, Vec2 to, float room) const;

private:
    struct Hold {
        Vec2 from, to;
        float room;
    };
    void add(const Object& animal, float room);
    std::vector<Hold> holds_;  // by the left end of each
    float widest_ = 0;         // the longest hold's extent in x
    float largestRoom_ = 0;
};

// A branch piece from its base to its tip: a sloth's way.
inline Vec2 tipOf(const Object& piece) { return piece.transformPoint({0, 1}); }

}  // namespace wl
