/*
 * Sorts branch pieces into lists of places for koalas and sloths, draws one of them at random, and
 * measures whether a newcomer would come too near the animals already there. The lists are kept
 * per scene and brought up to date on each request, so a caller gets them through the accessors
 * and passes one to the picker. Holdings is a snapshot: it gathers the animals once, sorts them by
 * left end, and then answers distance queries from that order.
 */
#include "AnimalPlaces.h"

#include <algorithm>

#include "animals/KoalaControl.h"
#include "animals/SlothControl.h"
#include "platform/scene.h"
#include "trees/TreeShape.h"

namespace wl {

namespace {

constexpr float kLowestY = -4;  // a segment whose base lies at or below this stands in the undergrowth
constexpr int kTriesAtRandom = 12;

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

// The nearest point is the projection held to the segment's ends: for p (5, 4) and a segment from
// (0, 0) to (2, 0), 10 / 4 is cut to 1 and the distance is 5, from b. A segment of no length, such
// as a koala's hold, counts as the point a.
float pointToSegment(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a;
    const float along = dot(ab, ab) > 0 ? std::clamp(dot(p - a, ab) / dot(ab, ab), 0.0f, 1.0f) : 0.0f;
    return distance(p, a + ab * along);
}

// Each segment's ends must lie on opposite sides of the other. Segments that merely touch may give
// false here, but the end distances in segmentToSegment then come to 0 anyway.
bool crosses(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    const float abC = cross(b - a, c - a), abD = cross(b - a, d - a);
    const float cdA = cross(d - c, a - c), cdB = cross(d - c, b - c);
    return ((abC > 0) != (abD > 0)) && ((cdA > 0) != (cdB > 0));
}

float segmentToSegment(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    if (crosses(a, b, c, d)) return 0;
    return std::min({pointToSegment(a, c, d), pointToSegment(b, c, d), pointToSegment(c, a, b), pointToSegment(d, a, b)});
}

// The branch piece of a segment holder.
const Object* pieceOf(const Object& holder) {
    for (const Object* child : holder.children())
        if (child->tag() == "tree") return child;
    return nullptr;
}

}  // namespace

TreePlaces& TreePlaces::of(Scene& scene) { return scene.classState<TreePlaces>(); }

// The reference is to the live list, which a later request may grow or sweep, so no iterator into
// it should be kept across one.
const std::vector<TreePlace>& TreePlaces::nearUpright(Scene& scene) {
    catchUp(scene);
    return upright_;
}

const std::vector<TreePlace>& TreePlaces::nearHorizontal(Scene& scene) {
    catchUp(scene);
    return horizontal_;
}

Object* TreePlaces::standing(const ObjectRef& piece) {
    Object* o = piece.get();
    return o && o->activeInHierarchy() && o->tag() == "tree" ? o : nullptr;
}

// New pieces come at the end of the tag's index, which runs in creation order.
void TreePlaces::catchUp(Scene& scene) {
    const std::vector<Object*>& pieces = scene.tagged("tree");
    // Walks back from the newest piece to the first one already sorted, so the cost is that of the
    // new pieces alone.
    auto next = pieces.end();
    while (next != pieces.begin() && (*(next - 1))->serial() > sortedUpTo_) --next;
    const size_t grown = size_t(pieces.end() - next);
    for (; next != pieces.end(); ++next) {
        Object& piece = **next;
        // Moved on before the checks below, so a piece turned down is not looked at again.
        sortedUpTo_ = piece.serial();
        // An animal sits on the holder of its segment: a piece with none has no place for one.
        if (!piece.parent() || !(piece.position().y > kLowestY)) continue;
        const float thickness = piece.localScale().x, turn = piece.euler().z;
        const TreePlace place{&piece, piece.position().xy(), tipOf(piece)};
        if (0.3f <= thickness && thickness <= 0.9f && tree::nearUpright(turn)) upright_.push_back(place);
        if (0.2f <= thickness && thickness <= 0.9f && tree::nearHorizontal(turn)) horizontal_.push_back(place);
    }
    // A piece felled (untagged) or freed has left the tag's index: the lists are swept of those.
    if (pieces.size() < taggedSeen_ + grown) {
        auto gone = [](const TreePlace& p) { return !standing(p.piece); };
        std::erase_if(upright_, gone);
        std::erase_if(horizontal_, gone);
    }
    taggedSeen_ = pieces.size();
}

Object* pickPlace(Random& random, const std::vector<TreePlace>& places, const std::function<bool(const TreePlace&)>& fits,
                  const std::function<bool(Object&)>& takes) {
    if (places.empty()) return nullptr;
    auto chosen = [&](const TreePlace& place) -> Object* {
        if (!fits(place)) return nullptr;
        Object* piece = TreePlaces::standing(place.piece);
        return piece && takes(*piece) ? piece : nullptr;
    };
    // Redrawing after a miss keeps the fitting places equally likely. Where half of them fit, all
    // twelve tries miss about once in 4096.
    for (int i = 0; i < kTriesAtRandom; ++i)
        if (Object* piece = chosen(places[size_t(random.range(0, int(places.size())))])) return piece;
    std::vector<Object*> fitting;
    for (const TreePlace& place : places)
        if (Object* piece = chosen(place)) fitting.push_back(piece);
    return fitting.empty() ? nullptr : fitting[size_t(random.range(0, int(fitting.size())))];
}

Holdings::Holdings(Scene& scene, const Object* leaving) {
    for (const auto& [tag, room] : {std::pair{"koala", KoalaControl::kRoom}, std::pair{"sloth", SlothControl::kRoom}})
        for (const Object* animal : scene.tagged(tag))
            if (animal != leaving && animal->activeInHierarchy()) add(*animal, room);
    std::sort(holds_.begin(), holds_.end(), [](const Hold& a, const Hold& b) { return a.from.x < b.from.x; });
}

void Holdings::add(const Object& animal, float room) {
    Hold hold{animal.position().xy(), animal.position().xy(), room};
    // A sloth creeps from end to end of its segment.
    if (animal.behaviour<SlothControl>() && animal.parent())
        if (const Object* piece = pieceOf(*animal.parent())) hold = {piece->position().xy(), tipOf(*piece), room};
    // The sort and the search in clear() both rely on `from` being the left end.
    if (hold.to.x < hold.from.x) std::swap(hold.from, hold.to);
    holds_.push_back(hold);
    widest_ = std::max(widest_, hold.to.x - hold.from.x);
    largestRoom_ = std::max(largestRoom_, room);
}

bool Holdings::clear(Vec2 from, Vec2 to, float room) const {
    const float left = std::min(from.x, to.x), right = std::max(from.x, to.x);
    // Only holds whose left end lies within reach can come near.
    const float reach = room + largestRoom_;
    // A hold starting farther left than this ends short of reach, even at the widest. For a point
    // at x 10 with reach 2.5 and widest 3, the search runs from 4.5 to 12.5.
    auto first = std::lower_bound(holds_.begin(), holds_.end(), left - reach - widest_,
                                  [](const Hold& h, float x) { return h.from.x < x; });
    for (auto h = first; h != holds_.end() && h->from.x <= right + reach; ++h)
        if (segmentToSegment(from, to, h->from, h->to) < room + h->room) return false;
    return true;
}

}  // namespace wl
