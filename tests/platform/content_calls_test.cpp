// What content and behaviours may do to each other beyond fields: clips that call a behaviour's
// handler at a point of their time, a public field of a fresh clone set before it starts, and
// objects that keep upright whatever their parent's turn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/animator.h"
#include "platform/content/load.h"
#include "platform/prefab.h"
#include "platform/registry.h"
#include "test_scene.h"

namespace wl::test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Test double that logs the frame number of every Hop call and keeps a copy of far as it stood in
// start(), so a test can read both afterwards.
class Hopper : public Behaviour {
public:
    WL_BEHAVIOUR(Hopper)
    void describe(Describer& d) override {
        d.optional("far", far);
        d.handler("Hop", [this] { hops.push_back(scene().frameCount()); });
    }
    void start() override { farAtStart = far; }
    bool far = false;
    bool farAtStart = false;
    std::vector<uint64_t> hops;  // the frame of each call
};

// The constructor registers Hopper before a template or object can be built, because content names
// its behaviours by class and an unregistered name stops the load.
struct CallScene : TestScene {
    BehaviourRegistry registry;
    CallScene() { registry.add<Hopper>(); }
    void addTemplate(const std::string& name, const json& def) { buildTemplate(res, registry, name, def); }
    Object& clone(const std::string& name) { return scene.instantiate(*res.findTemplate(name)); }
    // Builds the definition as a live object, not a template, and hands back the fault's text.
    // Only ContentError is caught, so another exception still fails the test instead of passing
    // for a content fault.
    std::string error(const json& def) {
        try {
            buildObject(scene, registry, def, "test.json");
        } catch (const ContentError& e) {
            return e.what();
        }
        return "no error";
    }
};

// A clip of one second that calls Hopper.Hop at the given times, looping or not.
json hopper(json events, bool loop) {
    // Each event is a pair of a time in seconds and "Class.Handler". Hopper gets no fields here,
    // which loads because its one field is declared optional.
    return {{"name", "hopper"},
            {"behaviours", {{{"class", "Hopper"}}}},
            {"animator", {{"states", {{"hop", {{"length", 1}, {"loop", loop}, {"events", events}}}}}}}};
}

TEST(AnimationEvents, AClipCallsItsObjectsHandlerOnceWhenItsTimePassesThePoint) {
    CallScene t;
    t.addTemplate("once", hopper(json::array({json::array({0.5, "Hopper.Hop"})}), false));
    Object& a = t.clone("once");
    t.frames(1);
    // After 30 frames in all, this clone has run 29 of them, about 0.483 s, which is short of the
    // point at 0.5 s. Its call therefore falls on frame 31.
    Object& b = t.clone("once");  // a frame later: its clip runs a frame behind
    t.frames(29);
    EXPECT_THAT(a.behaviour<Hopper>()->hops, ::testing::ElementsAre(30u)) << "frame 30: 0.5 s of clip";
    EXPECT_TRUE(b.behaviour<Hopper>()->hops.empty()) << "each clone's calls reach its own behaviour";
    t.frames(1);
    EXPECT_THAT(b.behaviour<Hopper>()->hops, ::testing::ElementsAre(31u));
    // Two more seconds, twice the clip's length, so a clip that wrongly started over would have
    // called again.
    t.frames(120);
    EXPECT_EQ(a.behaviour<Hopper>()->hops.size(), 1u) << "a clip that has ended calls nothing more";
}

TEST(AnimationEvents, ALoopingClipCallsEveryRoundAndAPointAtZeroOnEntering) {
    CallScene t;
    t.addTemplate("loop", hopper(json::array({json::array({0, "Hopper.Hop"}), json::array({0.25, "Hopper.Hop"})}), true));
    Object& a = t.clone("loop");
    t.frames(150);  // 2.5 rounds
    // Entering at 0 and 0.25 in the first round, then 1, 1.25, 2 and 2.25 seconds.
    const auto& hops = a.behaviour<Hopper>()->hops;
    // Stops the test here if the count is off, since the lines below index up to hops[5].
    ASSERT_EQ(hops.size(), 6u);
    EXPECT_EQ(hops[0], 1u) << "on the first frame";
    // A round lasts 60 frames, so the call of frame 1 comes again near frame 61. One frame of
    // slack covers the step on which the clip wraps.
    EXPECT_NEAR(double(hops[2]), 61, 1) << "a second later";
    EXPECT_NEAR(double(hops[5] - hops[4]), 15, 1) << "a quarter second after the round's start";
}

TEST(AnimationEvents, ANotStartedOrSwitchedOffReceiverIsSkipped) {
    CallScene t;
    t.addTemplate("once", hopper(json::array({json::array({0.1, "Hopper.Hop"})}), false));
    Object& a = t.clone("once");
    // Switched off before its first frame, so the behaviour has not started either. The 30 frames
    // that follow carry the clip to 0.5 s, well past the point at 0.1 s.
    a.behaviour<Hopper>()->setEnabled(false);
    t.frames(30);
    EXPECT_TRUE(a.behaviour<Hopper>()->hops.empty());
}

TEST(AnimationEvents, ACallToAnUnknownClassOrHandlerStopsTheLoad) {
    CallScene t;
    struct Case { json call; std::string says; };
    // One case for each way a call can fail to resolve: a known class without that handler, an
    // unknown class, and a text with no dot to split.
    for (const Case& c : {Case{"Hopper.Jump", "\"Hopper\" has no pointer handler \"Jump\""},
                          Case{"Nope.Hop", "no behaviour class \"Nope\""},
                          Case{"Hop", "expected \"Class.Handler\""}}) {
        std::string e = t.error(hopper(json::array({json::array({0.5, c.call})}), false));
        // events[0][1] is the second item of the first event, the call itself and not its time.
        EXPECT_THAT(e, HasSubstr("test.json: animator.states.hop.events[0][1]")) << e;
        EXPECT_THAT(e, HasSubstr(c.says));
    }
    EXPECT_THAT(t.error(hopper(json::array({json::array({-1, "Hopper.Hop"})}), false)), HasSubstr("cannot be negative"));
    EXPECT_THAT(t.error(hopper(json::array({json::array({0.5, "Hopper.Hop"}), json::array({0.2, "Hopper.Hop"})}), false)),
                HasSubstr("in time order"));
}

TEST(PublicFields, AFieldOfAFreshCloneSetBeforeItStartsIsWhatItStartsWith) {
    CallScene t;
    t.addTemplate("plain", {{"name", "plain"}, {"behaviours", {{{"class", "Hopper"}}}}});
    Object& set = t.clone("plain");
    Object& left = t.clone("plain");
    // Written straight after cloning and before any frame has run, so start() in the first frame
    // must already see it.
    set.behaviour<Hopper>()->far = true;
    t.frames(1);
    EXPECT_TRUE(set.behaviour<Hopper>()->farAtStart);
    EXPECT_FALSE(left.behaviour<Hopper>()->farAtStart) << "the template's value";
}

TEST(Upright, AnUprightChildFollowsItsParentsPlaceAndScaleButNotItsTurn) {
    CallScene t;
    Object& parent = t.scene.create("parent");
    parent.setPosition({2, 3, 1});
    parent.setLocalScale({2, 2, 1});
    Object& child = t.scene.create("child", &parent);
    child.setLocalPosition({0, 1, -1});
    child.setUpright(true);
    Object& grand = t.scene.create("grand", &child);
    grand.setLocalPosition({1, 0, 0});
    for (float r : {0.0f, 90.0f, -90.0f, 200.0f}) {
        SCOPED_TRACE(r);
        parent.setLocalEuler({0, 0, r});
        // The child's local (0, 1) is doubled by the parent's scale to (0, 2) and then turned,
        // giving (-2 sin r, 2 cos r) around (2, 3). At 90 degrees that is (0, 3).
        float rad = r * 3.14159265f / 180;
        // The child's place turns with the parent ...
        EXPECT_NEAR(child.position().x, 2 - 2 * std::sin(rad), 1e-4);
        EXPECT_NEAR(child.position().y, 3 + 2 * std::cos(rad), 1e-4);
        EXPECT_NEAR(child.position().z, 0, 1e-6);
        // ... but it and what it carries stay head up, at the parent's size.
        EXPECT_NEAR(std::fmod(child.euler().z + 180, 360) - 180, 0, 1e-3);
        // The grandchild's local x of 1 becomes 2 through the parent's scale and stays level at
        // every angle, as the turn stops at the upright child.
        EXPECT_NEAR(grand.position().x - child.position().x, 2, 1e-4);
        EXPECT_NEAR(grand.position().y - child.position().y, 0, 1e-4);
    }
    child.setLocalEuler({0, 0, 30});
    EXPECT_NEAR(child.euler().z, 30, 1e-3) << "its own turn still counts";
    parent.setLocalScale({-2, 2, 1});
    parent.setLocalEuler({0, 0, 0});
    // Only the side is compared, because the child still has its own turn of 30 degrees and the
    // offset is not a round number.
    EXPECT_LT(grand.position().x, child.position().x) << "a mirrored parent mirrors it";
}

TEST(Upright, ContentMarksAnObjectUpright) {
    CallScene t;
    Object& o = buildObject(t.scene, t.registry,
                            {{"name", "root"}, {"rotation", 90}, {"children", {{{"name", "body"}, {"upright", true}}}}},
                            "test.json");
    EXPECT_TRUE(o.find("body")->upright());
    EXPECT_NEAR(o.find("body")->euler().z, 0, 1e-3);
    // A number is not accepted in place of true or false.
    EXPECT_THAT(t.error({{"name", "x"}, {"upright", 1}}), HasSubstr("upright"));
}

}  // namespace
}  // namespace wl::test
