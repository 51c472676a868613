#pragma once
// Where koalas and sloths may sit, and what those already there hold.
//
// The places are the segments of the woodland sorted by shape: near upright (koalas cling to
// them) and near horizontal (sloths creep along them), each with its base above the undergrowth
// and of a thickness the animal can hold. A segment is sorted once, by the shape it grew in, the
// first time the places are asked for after it grew; so asking costs what grew since, not what
// stands. A segment felled since (no longer tagged "tree") or gone is passed over where it stands
// in the lists.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"

namespace wl {

class Scene;
class Random;

class TreePlaces {
public:
    static TreePlaces& of(Scene& scene);

    // Branch pieces, in the order they grew; some may have been felled or gone since.
    const std::vector<ObjectRef>& nearUpright(Scene& scene);
    const std::vector<ObjectRef>& nearHorizontal(Scene& scene);

    // The piece, if it still stands in the woodland.
    static Object* standing(const ObjectRef& piece);

private:
    void catchUp(Scene& scene);

    std::vector<ObjectRef> upright_;
    std::vector<ObjectRef> horizontal_;
    uint64_t sortedUpTo_ = 0;  // the serial of the last branch piece sorted
};

// One of the standing places, each as likely, that `fits` takes; null when it takes none. A few
// places drawn at random are tried first, so that where most places fit the choice costs a few
// tries rather than a look at every one; then all are looked at.
Object* pickPlace(Random& random, const std::vector<ObjectRef>& places, const std::function<bool(Object&)>& fits);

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

// Where a koala sits on a branch piece: halfway along it.
inline Vec2 seatOn(const Object& piece) { return piece.transformPoint({0, 0.5f}); }
// A branch piece from its base to its tip: a sloth's way.
inline Vec2 tipOf(const Object& piece) { return piece.transformPoint({0, 1}); }

}  // namespace wl
