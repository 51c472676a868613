// The animal arrival through frames: every five seconds it counts segments, clusters, nuts and
// animals, and brings koalas, sloths, squirrels and owls where the woodland holds room for more.
#include <gtest/gtest.h>

#include <set>

#include <algorithm>

#include "animals/KoalaControl.h"
#include "animals/OwlControl.h"
#include "animals/SlothControl.h"
#include "support/woodland.h"
#include "support/world.h"
#include "time/HourControl.h"
#include "trees/CreateAnimal.h"

namespace wl::test {
namespace {

// Five seconds and a small margin: a run of this length crosses exactly one count, and 5 more
// seconds cross exactly one more.
constexpr double kJustPastACount = 5.05;

int count(World& w, const char* tag) { return w.scene().countActiveByTag(tag); }

// A world started, with n segments of the given shape standing apart from each other.
void segments(World& w, int n, float r, float thickness = 0.5f, float y = 0) {
    for (int i = 0; i < n; ++i) segment(w.scene(), {-8.0f + 1.5f * i, y}, r, thickness);
}

TEST(AnimalArrival, OneKoalaForEverySixUprightSegmentsAtMostOneACount) {
    struct Case { int segments; int afterOne; int afterTwo; };
    // Five segments are one short; six allow one koala and no second at the next count; twelve
    // allow two, but the second has to wait for the count at ten seconds.
    for (Case c : {Case{5, 0, 0}, Case{6, 1, 1}, Case{12, 1, 2}}) {
        SCOPED_TRACE(c.segments);
        World w;
        w.frame();
        segments(w, c.segments, 0);
        w.runFor(4.9);
        EXPECT_EQ(count(w, "koala"), 0) << "the first count is five seconds after the start";
        // The remaining 0.15 s bring the total to 5.05, just past the first count.
        w.runFor(kJustPastACount - 4.9);
        EXPECT_EQ(count(w, "koala"), c.afterOne);
        w.runFor(5);
        EXPECT_EQ(count(w, "koala"), c.afterTwo);
    }
}

// Six segments of one shape: does the shape count as near upright, near horizontal, or neither?
TEST(AnimalArrival, ThicknessAngleAndHeightDecideWhatASegmentCountsAs) {
    struct Case { float thickness; float r; float y; bool upright; bool horizontal; };
    // Neighbouring rows fix the limits. Upright needs a thickness from 0.3 to below 1 and an angle
    // strictly less than 30 degrees from 0 or 180; horizontal needs one strictly less than 20
    // degrees from 90 or 270 and accepts a thickness of 0.2. Between the two, as at 30 or 70, a
    // segment counts as neither. At y -4 both are refused, while an upright one at -3.9 passes.
    const Case cases[] = {
        {1.0f, 0, 0, false, false},    // a trunk's first segment from the ground
        {0.9f, 0, 0, true, false},     // its second
        {0.3f, 0, 0, true, false},
        {0.29f, 0, 0, false, false},
        {0.2f, 0, 0, false, false},    // the thinnest: never upright ...
        {0.2f, 90, 0, false, true},    // ... but it may lie horizontal
        {0.5f, 29.9f, 0, true, false},
        {0.5f, 30, 0, false, false},
        {0.5f, 150, 0, false, false},
        {0.5f, 150.1f, 0, true, false},
        {0.5f, 180, 0, true, false},
        {0.5f, 210, 0, false, false},
        {0.5f, 330, 0, false, false},
        {0.5f, 330.1f, 0, true, false},
        {0.5f, 70, 0, false, false},
        {0.5f, 70.1f, 0, false, true},
        {0.5f, 110, 0, false, false},
        {0.5f, 250, 0, false, false},
        {0.5f, 270, 0, false, true},
        {0.5f, 290, 0, false, false},
        {0.5f, 0, -4, false, false},   // its base in the undergrowth
        {0.5f, 90, -4, false, false},
        {0.5f, 0, -3.9f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "thickness " << c.thickness << " r " << c.r << " y " << c.y);
        World w;
        w.frame();
        segments(w, 6, c.r, c.thickness, c.y);
        w.runFor(kJustPastACount);
        EXPECT_EQ(count(w, "koala"), c.upright ? 1 : 0);
        EXPECT_EQ(count(w, "sloth"), c.horizontal ? 1 : 0);
    }
}

// Branch pieces placed straight into the woodland, with no holder for an animal to sit on, count
// for nothing; pieces of the growing kind beside them still do.
TEST(AnimalArrival, PiecesWithoutAHolderCountForNoAnimal) {
    World w;
    w.frame();
    const Template& branch = *w.scene().resources().findTemplate("branch");
    for (int i = 0; i < 12; ++i) {
        Object& loose = w.scene().instantiate(branch, {-8.0f + 1.5f * i, 0, 0}, {0, 0, 0});
        loose.setLocalScale({0.5f, 2, 1});
        if (i % 2) loose.setEuler({0, 0, 90});
    }
    w.runFor(kJustPastACount);
    EXPECT_EQ(count(w, "koala"), 0);
    EXPECT_EQ(count(w, "sloth"), 0);
    segments(w, 6, 0, 0.5f, 3);
    w.runFor(5);
    EXPECT_EQ(count(w, "koala"), 1);
}

TEST(AnimalArrival, AKoalaSitsHalfwayUpItsSegmentTurnedByTheSegmentsAngle) {
    struct Case { float r; float turn; };
    for (Case c : {Case{10, -90}, Case{170, -90}, Case{190, 90}, Case{340, 90}}) {
        SCOPED_TRACE(c.r);
        World w;
        w.frame();
        segments(w, 6, c.r, 0.5f);
        w.runFor(kJustPastACount);
        auto koalas = w.scene().findActiveByTag("koala");
        ASSERT_EQ(koalas.size(), 1u);
        Object& k = *koalas[0];
        ASSERT_NE(k.parent(), nullptr);
        EXPECT_EQ(k.parent()->name(), "TREE");
        Object* piece = nullptr;
        // The koala hangs beside the segment under their common holder, not under the segment
        // itself, so the segment has to be found among the holder's children.
        for (Object* ch : k.parent()->children()) if (ch->tag() == "tree") piece = ch;
        ASSERT_NE(piece, nullptr) << "a child of the segment's holder";
        EXPECT_FLOAT_EQ(k.localPosition().x, 0);
        EXPECT_FLOAT_EQ(k.localPosition().y, 1) << "half of the length 2";
        EXPECT_FLOAT_EQ(k.localPosition().z, 1);
        EXPECT_FLOAT_EQ(k.localEuler().z, c.turn);
        EXPECT_EQ(w.named("TREE").size(), 1u) << "only the chosen segment is marked";
    }
}

TEST(AnimalArrival, ASlothOnASegmentPointingLeftGoesToTheTipFirst) {
    struct Case { float r; float turn; bool gotoend; };
    for (Case c : {Case{80, -90, true}, Case{100, -90, true}, Case{260, 90, false}, Case{280, 90, false}}) {
        SCOPED_TRACE(c.r);
        World w;
        w.frame();
        segments(w, 6, c.r, 0.4f);
        w.runFor(kJustPastACount);
        auto sloths = w.scene().findActiveByTag("sloth");
        ASSERT_EQ(sloths.size(), 1u);
        Object& s = *sloths[0];
        EXPECT_EQ(s.parent()->name(), "TREE");
        EXPECT_FLOAT_EQ(s.localEuler().z, c.turn);
        EXPECT_FLOAT_EQ(s.localPosition().z, -1);
        auto* sloth = s.behaviour<SlothControl>();
        EXPECT_EQ(sloth->gotoend, c.gotoend);
        EXPECT_FLOAT_EQ(sloth->wayEnd(), 2) << "set when it started: the whole segment";
        // Hanging within twenty degrees of upright in the world, whichever way the segment points.
        float up = s.euler().z;
        // The segment's angle and the turn add up: 80 - 90 and 260 + 90 both come to 350, 100 - 90
        // and 280 + 90 both to 10. The range lies across 0, hence the two-sided test.
        EXPECT_TRUE(up <= 20 || up >= 340) << up;
    }
}

TEST(AnimalArrival, ThreeNutsBringASquirrelFromBeyondTheRightEnd) {
    for (int nuts : {2, 3, 6}) {
        SCOPED_TRACE(nuts);
        World w;
        w.frame();
        for (int i = 0; i < nuts; ++i) nutAt(w.scene(), {-6.0f + i, -6.5f});
        w.runFor(4.9);
        EXPECT_EQ(count(w, "squirrel"), 0);
        w.runFor(kJustPastACount - 4.9);
        auto squirrels = w.scene().findActiveByTag("squirrel");
        // Six nuts are twice what one squirrel needs, yet a single count still brings one.
        ASSERT_EQ(int(squirrels.size()), nuts >= 3 ? 1 : 0) << "at most one a count";
        if (squirrels.empty()) continue;
        Vec3 p = squirrels[0]->position();
        EXPECT_LE(p.x, 28);
        // The window is 0.15 wide: the squirrel came at the five-second mark and the run ends at
        // about 5.05, so it cannot be far from its start at x 28.
        EXPECT_GT(p.x, 28 - 0.1 * 1.5) << "a few steps of its walk in";
        EXPECT_FLOAT_EQ(p.y, -7.5f);
        EXPECT_FLOAT_EQ(p.z, -6);
        EXPECT_EQ(squirrels[0]->parent(), nullptr);
    }
}

TEST(AnimalArrival, AtNightOwlsComeAllAtOnceAboveTheViewForHalfTheCountedClusters) {
    World w;
    w.frame();
    for (int i = 0; i < 10; ++i) cluster(w.scene(), {-9.0f + 2.0f * i, 4}, 1);
    cluster(w.scene(), {-8, 7}, 0.19f);                                     // too small
    Object& bare = cluster(w.scene(), {0, 7}, 1);                           // shaken bare
    w.frame();
    bare.collider()->setEnabled(false);
    clone(w.scene(), "owl", {0, 11, -6});
    w.hour() = Hour::Day;
    w.runFor(kJustPastACount);
    EXPECT_EQ(count(w, "owl"), 1) << "no owl comes by day";
    w.hour() = Hour::Night;
    float left = w.scene().camera().viewportToWorld({0, 0}).x, right = w.scene().camera().viewportToWorld({1, 1}).x;
    w.runFor(5);
    auto owls = w.scene().findActiveByTag("owl");
    ASSERT_EQ(owls.size(), 5u) << "10 / 2 - 1 = 4 more, all at the one count";
    for (size_t i = 1; i < owls.size(); ++i) {
        Vec3 start = owls[i]->behaviour<OwlControl>()->wayOutEnd();
        EXPECT_FLOAT_EQ(start.y, 11);
        EXPECT_FLOAT_EQ(start.z, -6);
        EXPECT_GE(start.x, left);
        EXPECT_LE(start.x, right);
        EXPECT_EQ(owls[i]->parent(), nullptr);
    }
    w.runFor(5);
    EXPECT_EQ(count(w, "owl"), 5) << "the next count finds room for none";
}

// Clusters bunched at neighbouring tips hold fewer owls than their number asks for: only as many
// come as can perch clear of each other, and every one that comes has a cluster to go to.
TEST(AnimalArrival, AtNightOnlyAsManyOwlsComeAsCanPerchClearOfEachOther) {
    World w;
    w.frame();
    for (int i = 0; i < 10; ++i) cluster(w.scene(), {-2.0f + 0.5f * i, 4}, 1);  // 4.5 units end to end
    w.hour() = Hour::Night;
    // Every owl that ever shows, frame by frame, over two counts.
    std::set<uint64_t> came;
    auto watch = [&](double seconds) {
        for (double t = 0; t < seconds; t += World::kDt) {
            w.frame();
            for (Object* o : w.scene().findActiveByTag("owl")) came.insert(o->serial());
        }
    };
    watch(kJustPastACount);
    auto owls = w.scene().findActiveByTag("owl");
    ASSERT_GE(owls.size(), 2u);
    EXPECT_LE(owls.size(), 3u) << "4.5 units hold three owls 1.8 apart at most";
    std::vector<Vec2> perches;
    for (Object* o : owls) {
        Object* target = o->behaviour<OwlControl>()->target();
        ASSERT_NE(target, nullptr) << "an owl came with no place to go";
        perches.push_back(target->find("owl_stop")->position().xy());
    }
    for (size_t a = 0; a < perches.size(); ++a)
        for (size_t b = a + 1; b < perches.size(); ++b) EXPECT_GE(distance(perches[a], perches[b]), 2 * OwlControl::kRoom);
    watch(5);
    EXPECT_EQ(w.scene().findActiveByTag("owl").size(), owls.size());
    EXPECT_EQ(came.size(), owls.size()) << "owls came that found no place and went again";
}

// A chain of n segments grown one from the tip of the other, each of the given length, from base
// on, turned r degrees; returns the branch pieces from the base up.
std::vector<Object*> chain(World& w, Vec2 base, float r, int n, float length = 1.3f, float thickness = 0.5f) {
    std::vector<Object*> pieces;
    Object* holder = nullptr;
    for (int i = 0; i < n; ++i) {
        Object& piece = segment(w.scene(), base, r, thickness, length, holder);
        pieces.push_back(&piece);
        holder = piece.parent();
        base = piece.transformPoint({0, 1});
    }
    return pieces;
}

float apart(Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1) {
    auto toSegment = [](Vec2 p, Vec2 a, Vec2 b) {
        Vec2 ab = b - a;
        float l2 = ab.x * ab.x + ab.y * ab.y;
        float t = l2 > 0 ? std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / l2, 0.0f, 1.0f) : 0;
        return distance(p, a + ab * t);
    };
    return std::min({toSegment(a0, b0, b1), toSegment(a1, b0, b1), toSegment(b0, a0, a1), toSegment(b1, a0, a1)});
}

// Koalas come one a count onto two trunks of consecutive segments, so close together that a koala
// on the next segment up would stand on the head of the one below. Whatever the random choices,
// each new koala takes a free segment a koala's room from every other.
TEST(AnimalArrival, KoalasTakeFreeSegmentsClearOfEachOther) {
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        World w(1280, 720, seed);
        w.frame();
        chain(w, {-3, -3}, 0, 9);
        chain(w, {3, -3}, 0, 9);
        w.runFor(3 * CreateAnimal::kCountSeconds + 0.05);
        auto koalas = w.scene().findActiveByTag("koala");
        ASSERT_EQ(koalas.size(), 3u) << "18 upright segments hold three";
        for (size_t i = 0; i < koalas.size(); ++i)
            for (size_t j = i + 1; j < koalas.size(); ++j) {
                EXPECT_NE(koalas[i]->parent(), koalas[j]->parent());
                EXPECT_GE(distance(koalas[i]->position().xy(), koalas[j]->position().xy()), 2 * KoalaControl::kRoom);
            }
    }
}

// Sloths on one long branch lying level: each creeps the length of its own segment, and no two
// segments with a sloth come within a sloth's room of each other, so they never meet.
TEST(AnimalArrival, SlothsTakeSegmentsWhoseWaysKeepClearOfEachOther) {
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        World w(1280, 720, seed);
        w.frame();
        chain(w, {-8, 2}, 270, 14, 1.1f);
        w.runFor(2 * CreateAnimal::kCountSeconds + 0.05);
        auto sloths = w.scene().findActiveByTag("sloth");
        ASSERT_EQ(sloths.size(), 2u) << "14 level segments hold two";
        auto way = [](Object* sloth) {
            Object* piece = nullptr;
            for (Object* c : sloth->parent()->children()) if (c->tag() == "tree") piece = c;
            return std::pair{piece->position().xy(), piece->transformPoint({0, 1})};
        };
        auto [a0, a1] = way(sloths[0]);
        auto [b0, b1] = way(sloths[1]);
        EXPECT_GE(apart(a0, a1, b0, b1), 2 * SlothControl::kRoom);
        for (int second = 0; second < 40; ++second) {
            w.runFor(1);
            EXPECT_GE(distance(sloths[0]->position().xy(), sloths[1]->position().xy()), 2 * SlothControl::kRoom);
        }
    }
}

// Twelve upright segments side by side, all within a koala's room of each other: room for two
// by their number, but the first koala leaves no place clear of it, so no second comes.
TEST(AnimalArrival, WithNoFreePlaceClearOfTheOthersNoKoalaComes) {
    World w;
    w.frame();
    for (int i = 0; i < 12; ++i) segment(w.scene(), {0.2f * float(i), -2}, 0, 0.5f, 2);
    w.runFor(CreateAnimal::kCountSeconds + 0.05);
    ASSERT_EQ(count(w, "koala"), 1);
    w.runFor(3 * CreateAnimal::kCountSeconds);
    EXPECT_EQ(count(w, "koala"), 1);
}

}  // namespace
}  // namespace wl::test
