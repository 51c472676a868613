// Objects, transforms, the tag index, destroying, and the frame's order of handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/behaviour.h"
#include "platform/content/load.h"
#include "platform/prefab.h"
#include "platform/registry.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "test_scene.h"

namespace wl::test {
namespace {

// Checks how a scene's objects combine placement, activity, tags and lifetime, in which order a
// frame calls a behaviour's handlers, and how raw pointer events turn into presses, releases and
// taps. Object tests call the scene directly. Frame and pointer tests build probes from JSON
// through a registry; the probes write to one shared log, which a test clears after its setup and
// then compares. Input tests drive the event queue alone, one beginFrame for each state they
// expect. Placements that pass through a rotation are compared with a tolerance, because sines and
// cosines in floats are not exact.
void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Objects, WorldPlacementComposesParentRotationAndScale) {
    TestScene t;
    Object& parent = t.scene.create("parent");
    parent.setPosition({2, 1, 3});
    parent.setLocalEuler({0, 0, 90});
    parent.setLocalScale({2, 2, 1});
    Object& child = t.scene.create("child", &parent);
    child.setLocalPosition({1, 0, 1});
    expectNear(child.position(), {2, 3, 4});  // (1,0) scaled by 2 and turned a quarter to (0,2)
    EXPECT_NEAR(child.euler().z, 90, 1e-4);
    expectNear(child.lossyScale(), {2, 2, 1});
    child.setPosition({0, 0, 0});
    // The parent's transform undone step by step: minus its position gives (-2,-1,-3), a quarter
    // turn back gives (-1,2,-3), and halving x and y gives (-0.5,1,-3).
    expectNear(child.localPosition(), {-0.5f, 1, -3});
    child.setEuler({0, 0, 45});
    // 45 in the world less the parent's 90 is -45, which reads back as 315.
    EXPECT_NEAR(child.localEuler().z, 315, 1e-3);
}

TEST(Objects, ReparentingKeepsTheWorldPlacement) {
    TestScene t;
    Object& a = t.scene.create("a");
    a.setPosition({5, 0, 0});
    a.setLocalEuler({0, 0, 30});
    Object& b = t.scene.create("b");
    b.setPosition({-3, 2, 1});
    b.setLocalScale({0.5f, 0.5f, 1});
    Object& x = t.scene.create("x", &a);
    x.setLocalPosition({1, 1, 0});
    x.setLocalEuler({0, 0, 10});
    Vec3 world = x.position();
    float rot = x.euler().z;
    // To keep the world placement the local values must change: b scales x and y by 0.5, so the
    // local scale of x has to become 2 there for the world scale to stay 1.
    x.setParent(&b, true);
    expectNear(x.position(), world);
    EXPECT_NEAR(x.euler().z, rot, 1e-3);
    expectNear(x.lossyScale(), {1, 1, 1});
    EXPECT_EQ(x.parent(), &b);
    EXPECT_TRUE(a.children().empty());
    // Without keeping the world placement the local values stay.
    Vec3 local = x.localPosition();
    x.setParent(&a, false);
    expectNear(x.localPosition(), local);
}

TEST(Objects, FindsChildrenByPath) {
    TestScene t;
    Object& koala = t.scene.create("koala");
    Object& body = t.scene.create("koala_body", &koala);
    Object& hat = t.scene.create("santahat", &body);
    // A slash steps down one level and ".." goes up to the parent.
    EXPECT_EQ(koala.find("koala_body/santahat"), &hat);
    EXPECT_EQ(hat.find(".."), &body);
    EXPECT_EQ(koala.find("koala_body/nothing"), nullptr);
    EXPECT_EQ(koala.find("santahat"), nullptr) << "paths go through every level";
}

TEST(Objects, ActiveInHierarchyFollowsEveryAncestor) {
    TestScene t;
    Object& a = t.scene.create("a");
    Object& b = t.scene.create("b", &a);
    Object& c = t.scene.create("c", &b);
    EXPECT_TRUE(c.activeInHierarchy());
    a.setActive(false);
    EXPECT_FALSE(c.activeInHierarchy());
    EXPECT_TRUE(c.activeSelf());
    a.setActive(true);
    EXPECT_TRUE(c.activeInHierarchy());
    // As a root, c no longer depends on a or b, so switching b off on the next line must not reach
    // it.
    c.setParent(nullptr);
    b.setActive(false);
    EXPECT_TRUE(c.activeInHierarchy()) << "no longer under b";
}

// Activity is kept up to date as it changes, so each way it can change must reach every descendant
// and stop at those that keep their own answer.
TEST(Objects, ActiveInHierarchyFollowsSwitchesMovesAndDestruction) {
    TestScene t;
    Object& a = t.scene.create("a");
    Object& b = t.scene.create("b", &a);
    Object& c = t.scene.create("c", &b);
    Object& off = t.scene.create("off");
    off.setActive(false);
    b.setActive(false);
    a.setActive(false);
    // Switching a on again must stop at b, which was switched off by itself; passing it by would
    // wrongly turn c on.
    a.setActive(true);
    EXPECT_FALSE(c.activeInHierarchy()) << "b is still off itself";
    b.setActive(true);
    EXPECT_TRUE(c.activeInHierarchy());
    // The move changes neither object's own switch, only the ancestors above them, and the new
    // answer has to reach c as well as b.
    b.setParent(&off);
    EXPECT_FALSE(b.activeInHierarchy());
    EXPECT_FALSE(c.activeInHierarchy()) << "moved under an inactive object";
    b.setParent(&a);
    EXPECT_TRUE(c.activeInHierarchy());
    // The objects are read again below without a frame in between: they count as inactive from the
    // call on, not from a later clean-up.
    t.scene.destroy(b);
    EXPECT_FALSE(b.activeInHierarchy());
    EXPECT_FALSE(c.activeInHierarchy()) << "destroyed with its parent";
    EXPECT_TRUE(a.activeInHierarchy());
    Object& late = t.scene.create("late");
    late.setParent(&c);
    EXPECT_FALSE(late.activeInHierarchy()) << "put under a destroyed object";
}

TEST(Objects, ActiveInHierarchyReachesTheEndOfADeepChain) {
    TestScene t;
    Object& root = t.scene.create("root");
    Object* tip = &root;
    // Twenty thousand levels: a walk that called itself once for each level would put that many
    // calls on the stack.
    for (int i = 0; i < 20000; ++i) tip = &t.scene.create("link", tip);
    root.setActive(false);
    EXPECT_FALSE(tip->activeInHierarchy());
    root.setActive(true);
    EXPECT_TRUE(tip->activeInHierarchy());
}

TEST(Objects, FindByTagIsActiveOnlyInCreationOrder) {
    TestScene t;
    Object& one = t.scene.create("one");
    Object& two = t.scene.create("two");
    Object& three = t.scene.create("three");
    // The tags are given in another order than the objects were created, so the result below
    // cannot simply be the order of tagging.
    three.setTag("leaf");
    one.setTag("leaf");
    two.setTag("leaf");
    EXPECT_EQ(t.scene.findActiveByTag("leaf"), (std::vector<Object*>{&one, &two, &three}));
    two.setActive(false);
    EXPECT_EQ(t.scene.findActiveByTag("leaf"), (std::vector<Object*>{&one, &three}));
    EXPECT_EQ(t.scene.countActiveByTag("leaf"), 2);
    // Giving an object another tag has to take it out of the list for the old one as well.
    one.setTag("Untagged");
    EXPECT_EQ(t.scene.findActiveByTag("leaf"), (std::vector<Object*>{&three}));
    // The tag list drops a destroyed object at once, with no frame stepped before the check.
    t.scene.destroy(three);
    EXPECT_TRUE(t.scene.findActiveByTag("leaf").empty());
}

TEST(Objects, DestroyTakesTheDescendantsAndHandlesReadGone) {
    TestScene t;
    Object& a = t.scene.create("a");
    Object& b = t.scene.create("b", &a);
    Object& keep = t.scene.create("keep");
    ObjectRef ra = &a, rb = &b, rk = &keep;
    t.scene.destroy(a);
    EXPECT_FALSE(ra.alive());
    EXPECT_FALSE(rb.alive()) << "gone at once for every handle";
    t.frames(1);
    // The count is read after a frame, whereas the handles above already read gone straight after
    // the call.
    EXPECT_EQ(t.scene.objectCount(), 1u);
    EXPECT_TRUE(rk.alive());
    // A slot used again does not bring old handles back to life.
    Object& fresh = t.scene.create("fresh");
    EXPECT_FALSE(ra.alive());
    EXPECT_FALSE(rb.alive());
    EXPECT_TRUE(ObjectRef(&fresh).alive());
}

TEST(Objects, ADelayedDestroyHappensOnTime) {
    TestScene t;
    Object& a = t.scene.create("a");
    ObjectRef r = &a;
    t.frames(1);
    t.scene.destroy(a, 2.0);
    // Two seconds are 120 frames at sixty a second: after 119 the object is still there, and the
    // next one removes it.
    t.frames(119);
    EXPECT_TRUE(r.alive());
    t.frames(1);
    EXPECT_FALSE(r.alive());
}

// Records the order in which the frame calls its handlers.
class Probe : public Behaviour {
public:
    const char* className() const override { return "Probe"; }
    std::vector<std::string>* log = nullptr;
    // Set only after buildObject has returned, so a line logged while the object is being built
    // would lack it. Tests that compare the whole log clear it after the setup.
    std::string id;
    // A binding reaches these by class name and handler name together, as in "Probe.Down". The
    // handlers hold this, so they must not be called once the Probe is gone.
    void describe(Describer& d) override {
        d.handler("Down", [this] { log->push_back(id + ":press"); });
        d.handler("Up", [this] { log->push_back(id + ":release"); });
        d.handler("Tap", [this] { log->push_back(id + ":tap"); });
    }
    void onCreate() override { log->push_back(id + ":create"); }
    void start() override {
        log->push_back(id + ":start");
        startRoutine("R", routine());
    }
    void update() override { log->push_back(id + ":update"); }
    void fixedUpdate() override { log->push_back(id + ":fixed"); }
    Routine routine() {
        for (;;) {
            // Waits before it logs, so the frame in which start() launches the routine shows no
            // "routine" line.
            co_await nextFrame();
            log->push_back(id + ":routine");
        }
    }
};

// The log and the registry belong to the derived part and are destroyed before the base, which
// holds the scene. A Probe therefore must not log from its destructor.
struct ProbeScene : TestScene {
    std::vector<std::string> log;
    BehaviourRegistry registry;
    ProbeScene() {
        // The factory holds this, so the fixture must stay where it was built. The log pointer is
        // set before the Probe is handed over, because its handlers write through it unchecked.
        registry.add("Probe", [this] {
            auto p = std::make_unique<Probe>();
            p->log = &log;
            return p;
        });
    }
    Object& probe(const std::string& id, Vec3 at, std::vector<std::pair<std::string, std::string>> bindings = {}) {
        // In nlohmann's JSON a brace list of pairs that start with a string becomes an object and
        // other lists become arrays, hence the extra braces that make "behaviours" a list of one.
        // The box is one unit square, so an object's scale is also its size.
        nlohmann::json def = {{"name", id}, {"position", {at.x, at.y, at.z}}, {"collider", {{"kind", "box"}, {"size", {1, 1}}}},
                              {"behaviours", {{{"class", "Probe"}}}}};
        // With no bindings the key is left out altogether. Otherwise the first access creates a
        // null value, which push_back turns into an array.
        for (auto& [on, call] : bindings) def["bindings"].push_back({{"on", on}, {"call", call}});
        Object& o = buildObject(scene, registry, def, "test.json");
        // The cast relies on the definition above, which lists a Probe as the only behaviour.
        static_cast<Probe*>(o.behaviours()[0].get())->id = id;
        return o;
    }
    // Converts with the camera as it is at this call, so the screen size has to be set before. The
    // event is only queued here and takes effect in a following frame.
    void pointer(RawPointer::Kind k, Vec2 world) { scene.input().queuePointer({k, scene.camera().worldToScreen(world)}); }
};

TEST(Frame, HandlersRunInTheDocumentedOrder) {
    ProbeScene t;
    t.scene.camera().setScreenSize(1280, 720);
    t.log.clear();
    t.probe("p", {0, 0, 0}, {{"press", "Probe.Down"}, {"release", "Probe.Up"}, {"tap", "Probe.Tap"}});
    t.log.clear();
    t.scene.frame(0.02);  // one physics step
    EXPECT_EQ(t.log, (std::vector<std::string>{"p:start", "p:update"})) << "not started yet at the physics step";
    t.log.clear();
    t.pointer(RawPointer::Down, {0, 0});
    t.pointer(RawPointer::Up, {0, 0});
    // A tap inside one frame: the press in this frame, its release in the next.
    t.scene.frame(0.02);
    // The order within a frame: physics step, update, pointer handlers, then routines. The routine
    // was launched in the frame before and has now waited its one frame.
    EXPECT_EQ(t.log, (std::vector<std::string>{"p:fixed", "p:update", "p:press", "p:routine"}));
    t.log.clear();
    t.scene.frame(0.02);
    // The tap comes straight after the release, because the pointer went up over the same object
    // that took the press.
    EXPECT_EQ(t.log, (std::vector<std::string>{"p:fixed", "p:update", "p:release", "p:tap", "p:routine"}));
}

TEST(Frame, ASwitchedOffBehaviourMissesFramesAndStepsUntilSwitchedOnAgain) {
    ProbeScene t;
    Object& o = t.probe("p", {0, 0, 0});
    t.scene.frame(0.02);
    Behaviour& b = *o.behaviours()[0];
    b.setEnabled(false);
    t.log.clear();
    for (int i = 0; i < 3; ++i) t.scene.frame(0.02);
    // Its routines go on: only the frame's and the step's own calls stop.
    EXPECT_EQ(t.log, (std::vector<std::string>{"p:routine", "p:routine", "p:routine"}));
    b.setEnabled(true);
    t.log.clear();
    t.scene.frame(0.02);
    EXPECT_EQ(t.log, (std::vector<std::string>{"p:fixed", "p:update", "p:routine"}));
}

TEST(Frame, ABehaviourSwitchedOffBeforeItsFirstFrameDoesNotStart) {
    ProbeScene t;
    Object& o = t.probe("p", {0, 0, 0});
    o.behaviours()[0]->setEnabled(false);
    t.log.clear();
    t.scene.frame(0.02);
    t.scene.frame(0.02);
    EXPECT_TRUE(t.log.empty());
    o.behaviours()[0]->setEnabled(true);
    // The start was put off, not lost: it runs in the first frame with the behaviour on. There is
    // no "fixed" line, since the frame's physics step comes before the start.
    t.scene.frame(0.02);
    EXPECT_EQ(t.log, (std::vector<std::string>{"p:start", "p:update"}));
}

TEST(Frame, PhysicsStepsFiftyTimesASecondWhateverTheFrameRate) {
    ProbeScene t;
    t.probe("p", {0, 0, 0});
    for (double dt : {1.0 / 60, 1.0 / 30, 1.0 / 144}) {
        t.log.clear();
        // Two seconds of frames: 120, 60 or 288 of them.
        int frames = int(std::lround(2.0 / dt));
        for (int i = 0; i < frames; ++i) t.scene.frame(dt);
        // Fifty steps a second for two seconds make 100. One more or less is allowed, because the
        // two seconds need not begin and end exactly on a step.
        EXPECT_NEAR(std::count(t.log.begin(), t.log.end(), "p:fixed"), 100, 1) << dt;
    }
}

TEST(Pointer, PressGoesToTheNearestBoundColliderAndReleaseToWhoTookIt) {
    ProbeScene t;
    t.scene.camera().setScreenSize(1280, 720);
    // The boxes are one unit wide, so this one covers x from -0.5 to 0.5 and the next one from 0
    // to 1: 0.2 lies in both, -0.3 in this one alone. The smaller z is the nearer.
    t.probe("back", {0, 0, 5}, {{"press", "Probe.Down"}, {"release", "Probe.Up"}, {"tap", "Probe.Tap"}});
    t.probe("front", {0.5f, 0, -5}, {{"press", "Probe.Down"}, {"release", "Probe.Up"}, {"tap", "Probe.Tap"}});
    // This object has a collider and the smallest z of the three but no bindings, so it must let
    // presses through.
    Object& nobind = t.scene.create("decor");
    nobind.setPosition({-0.3f, 0, -9});
    nobind.addCollider().size = {1, 1};
    t.frames(1);
    t.log.clear();
    t.pointer(RawPointer::Down, {0.2f, 0});  // inside both; front is nearer
    t.frames(1);
    // The release still belongs to the object that took the press, even though the pointer has
    // left it for another; only the tap needs the pointer to end where it began.
    t.pointer(RawPointer::Move, {-0.3f, 0});  // slide off front, onto back only
    t.pointer(RawPointer::Up, {-0.3f, 0});
    t.frames(1);
    auto handlers = [&] {
        // Keeps the pointer's lines only, since updates, physics steps and routines fill the same
        // log.
        std::vector<std::string> out;
        for (auto& l : t.log) if (l.find(":press") != std::string::npos || l.find(":release") != std::string::npos ||
                                  l.find(":tap") != std::string::npos) out.push_back(l);
        return out;
    };
    EXPECT_EQ(handlers(), (std::vector<std::string>{"front:press", "front:release"})) << "no tap: released elsewhere";
    t.log.clear();
    t.pointer(RawPointer::Down, {-0.3f, 0});  // the unbound decoration in front does not block it
    t.pointer(RawPointer::Up, {-0.3f, 0});
    t.frames(2);  // the release waits a frame for the press
    EXPECT_EQ(handlers(), (std::vector<std::string>{"back:press", "back:release", "back:tap"}));
}

// A phone 844 x 390 points: a world unit is 19.5 points. Something drawn smaller than a fingertip
// (48 points) takes the presses within 24 points of it where nothing else lies; anything bigger
// needs no more than its drawing, and never takes presses beside it from a smaller one.
TEST(Pointer, ThingsSmallerThanAFingertipTakePressesWithinHalfOfOne) {
    // The view is 20 world units high, so 390 points of height give 19.5 points to a unit.
    constexpr float kPointsPerUnit = 19.5f;
    // sizePoints is the side of the drawn square and besidePoints the distance from its edge, not
    // from its centre. Both are in points, so the dense screen must give the same answers as the
    // plain one.
    struct Case { const char* name; float sizePoints, besidePoints, pixelsPerPoint; bool reaches; };
    for (Case c : {Case{"a nut, 23 points beside it", 14, 23, 1, true}, Case{"a nut, 25 points beside it", 14, 25, 1, false},
                   Case{"just under a fingertip", 47, 23, 1, true}, Case{"just over a fingertip", 49, 2, 1, false},
                   Case{"a dense screen, 23 points beside", 14, 23, 3, true},
                   Case{"a dense screen, 25 points beside", 14, 25, 3, false}}) {
        SCOPED_TRACE(c.name);
        ProbeScene t;
        t.scene.camera().setScreenSize(int(844 * c.pixelsPerPoint), int(390 * c.pixelsPerPoint));
        t.scene.camera().setPixelsPerPoint(c.pixelsPerPoint);
        float size = c.sizePoints / kPointsPerUnit;
        t.probe("p", {0, 0, 0}, {{"press", "Probe.Down"}, {"release", "Probe.Up"}, {"tap", "Probe.Tap"}})
            .setLocalScale({size, size, 1});
        t.frames(1);
        // Half the size leads from the centre to the edge: for 14 points and 23 beside, the press
        // is 30 points, or about 1.54 units, from the centre.
        Vec2 at{size / 2 + c.besidePoints / kPointsPerUnit, 0};
        t.pointer(RawPointer::Down, at);
        t.pointer(RawPointer::Up, at);
        t.frames(2);
        std::vector<std::string> want;
        if (c.reaches) want = {"p:press", "p:release", "p:tap"};
        std::vector<std::string> got;
        for (auto& l : t.log)
            if (l == "p:press" || l == "p:release" || l == "p:tap") got.push_back(l);
        EXPECT_EQ(got, want);
    }
}

TEST(Pointer, APressBesideSmallThingsGoesToTheNearestAndNotToABigOneCloser) {
    ProbeScene t;
    t.scene.camera().setScreenSize(844, 390);
    const float nut = 14 / 19.5f;
    // The ground, big and in front, its top just under the press; two nuts beside the press.
    t.probe("ground", {0, -5.1f, -2}, {{"press", "Probe.Down"}}).setLocalScale({40, 10, 1});
    // The edge of this one is about 12.5 points from the press and that of the next about 14.5.
    // Both are within the 24 points of reach, so the distance must decide.
    t.probe("near", {1, 0, 0}, {{"press", "Probe.Down"}}).setLocalScale({nut, nut, 1});
    t.probe("far", {-1.1f, 0, 0}, {{"press", "Probe.Down"}}).setLocalScale({nut, nut, 1});
    t.frames(1);
    t.log.clear();
    t.pointer(RawPointer::Down, {0, 0});
    t.frames(1);
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "near:press"), 1);
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "far:press"), 0);
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "ground:press"), 0);
}

// A press in an edge strip is the camera's swipe, whatever lies under it or near it.
TEST(Pointer, APressOutsideThePlayAreaReachesNothing) {
    ProbeScene t;
    t.scene.camera().setScreenSize(844, 390);
    // Left, bottom, width and height as parts of the screen: play runs from 0.05 to 0.95 across,
    // and the edge taken below is its right side.
    t.scene.setPlayArea({0.05f, 0, 0.9f, 1});
    Camera& cam = t.scene.camera();
    Vec2 edge = cam.viewportToWorld({0.95f, 0.5f});
    // Starts exactly at the edge and lies wholly in the strip, so a press on its middle would hit
    // it if the strip did not count.
    t.probe("under", {edge.x + 1.5f, 0, 0}, {{"press", "Probe.Down"}}).setLocalScale({3, 10, 1});
    // Its right side is 0.15 units inside the edge. The press at edge + 0.05 is 0.2 units, about 4
    // points, away and so within its reach, but on the wrong side of the edge.
    t.probe("inside", {edge.x - 0.4f, 3, 0}, {{"press", "Probe.Down"}}).setLocalScale({0.5f, 0.5f, 1});
    t.frames(1);
    t.log.clear();
    for (Vec2 at : {Vec2{edge.x + 1.5f, 0}, Vec2{edge.x + 0.05f, 3}}) {
        t.pointer(RawPointer::Down, at);
        t.pointer(RawPointer::Up, at);
        t.frames(2);
    }
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "under:press"), 0);
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "inside:press"), 0) << "its reach stops at the strip";
    // Just inside the edge and still beside the object: the same reach works here, which shows
    // that it was the strip that stopped the earlier press.
    t.pointer(RawPointer::Down, {edge.x - 0.05f, 3});
    t.frames(1);
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "inside:press"), 1);
}

TEST(Pointer, AnOverlayCatchesEverything) {
    ProbeScene t;
    t.probe("p", {0, 0, 0}, {{"press", "Probe.Down"}});
    t.frames(1);
    t.scene.setPointerBlocked(true);
    t.log.clear();
    t.pointer(RawPointer::Down, {0, 0});
    t.frames(1);
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "p:press"), 0);
}

TEST(Pointer, AnOverlayTakesTheReleaseOfAPressBegunBeforeAndLetsGoWhenCleared) {
    ProbeScene t;
    t.probe("p", {0, 0, 0}, {{"press", "Probe.Down"}, {"release", "Probe.Up"}, {"tap", "Probe.Tap"}});
    t.frames(1);
    t.pointer(RawPointer::Down, {0, 0});
    t.frames(1);
    // The press has already been taken by the probe; the block must also keep the matching release
    // and tap from it.
    t.scene.setPointerBlocked(true);
    t.log.clear();
    t.pointer(RawPointer::Up, {0, 0});
    t.frames(2);
    // A whole new tap during the block, with frames enough for the press and release to be shown
    // one after the other.
    t.pointer(RawPointer::Down, {0, 0});
    t.pointer(RawPointer::Up, {0, 0});
    t.frames(3);
    auto handled = [&] {
        return std::count_if(t.log.begin(), t.log.end(), [](const std::string& s) {
            return s == "p:press" || s == "p:release" || s == "p:tap";
        });
    };
    EXPECT_EQ(handled(), 0) << "neither the release of the earlier press nor a new tap";
    EXPECT_TRUE(t.scene.input().pointerPosition().x >= 0) << "the pointer itself is still read";
    t.scene.setPointerBlocked(false);
    t.pointer(RawPointer::Down, {0, 0});
    t.pointer(RawPointer::Up, {0, 0});
    // A tap after the block is lifted gives exactly press, release and tap, so nothing from the
    // blocked time is left over to add to it or take from it.
    t.frames(3);
    EXPECT_EQ(handled(), 3);
}

TEST(Behaviour, SwitchedOffItsFrameAndPhysicsStepStopUntilSwitchedOn) {
    ProbeScene t;
    Object& o = t.probe("p", {0, 0, 0});
    t.frames(2);
    Behaviour& b = *o.behaviours()[0];
    b.setEnabled(false);
    t.log.clear();
    t.frames(6);
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "p:update"), 0);
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "p:fixed"), 0);
    b.setEnabled(true);
    t.frames(6);
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "p:update"), 6);
    // Six frames at sixty a second last 0.1 s, about five physics steps; asking for more than
    // three leaves room for where the steps fall.
    EXPECT_GT(std::count(t.log.begin(), t.log.end(), "p:fixed"), 3);
}

constexpr int kScreenW = 200, kScreenH = 100;  // pixels; every position in these tests lies inside

TEST(Input, OnePointerPressedReleasedAndHeld) {
    Input in;
    in.queuePointer({RawPointer::Down, {10, 20}});
    in.beginFrame(kScreenW, kScreenH);
    EXPECT_TRUE(in.pointerPressed());
    EXPECT_TRUE(in.pointerHeld());
    EXPECT_FALSE(in.pointerReleased());
    in.queuePointer({RawPointer::Down, {11, 20}});  // a second finger is the same pointer: no new press
    in.queuePointer({RawPointer::Move, {30, 40}});
    in.beginFrame(kScreenW, kScreenH);
    EXPECT_FALSE(in.pointerPressed());
    EXPECT_EQ(in.pointerPosition(), (Vec2{30, 40}));
    in.queuePointer({RawPointer::Up, {30, 40}});
    in.beginFrame(kScreenW, kScreenH);
    EXPECT_TRUE(in.pointerReleased());
    EXPECT_FALSE(in.pointerHeld());
    in.queuePointer({RawPointer::Down, {1, 1}});
    in.queuePointer({RawPointer::Up, {1, 1}});
    // Both events are queued before this one call, yet it shows the press alone; the release needs
    // a call of its own.
    in.beginFrame(kScreenW, kScreenH);
    EXPECT_TRUE(in.pointerPressed() && !in.pointerReleased()) << "a quick tap inside one frame: the press first";
    in.beginFrame(kScreenW, kScreenH);
    EXPECT_TRUE(!in.pointerPressed() && in.pointerReleased()) << "and its release in the next frame";
    in.queueKey('D', true);
    in.beginFrame(kScreenW, kScreenH);
    EXPECT_TRUE(in.key('D'));
    in.queueKey('D', false);
    in.beginFrame(kScreenW, kScreenH);
    EXPECT_FALSE(in.key('D'));
}

// Each frame shows at most one press or release; what came after it waits, in order.
TEST(Input, NeverFoldsAPressAndAReleaseIntoOneFrame) {
    using K = RawPointer::Kind;
    // What the input shows after one beginFrame. In these rows held is already true in the frame
    // of a press and already false in that of a release.
    struct Frame { bool pressed, released, held; Vec2 at; };
    struct Case { const char* name; bool heldBefore; std::vector<RawPointer> events; std::vector<Frame> want; };
    // In the two-tap row, four events take four frames and a fifth shows that nothing is left.
    // Moves wait for no frame of their own before a release: a move to (3,3) and a release at
    // (4,4) show only (4,4).
    const std::vector<Case> cases = {
        {"tap", false, {{K::Down, {1, 1}}, {K::Up, {2, 2}}},
         {{true, false, true, {1, 1}}, {false, true, false, {2, 2}}, {false, false, false, {2, 2}}}},
        {"release then a new press", true, {{K::Up, {5, 5}}, {K::Down, {50, 50}}},
         {{false, true, false, {5, 5}}, {true, false, true, {50, 50}}}},
        {"moves go with the release they lead to", false, {{K::Down, {1, 1}}, {K::Move, {3, 3}}, {K::Up, {4, 4}}},
         {{true, false, true, {1, 1}}, {false, true, false, {4, 4}}}},
        {"a press is shown where it was, its moves in the next frame", false, {{K::Down, {1, 1}}, {K::Move, {3, 3}}},
         {{true, false, true, {1, 1}}, {false, false, true, {3, 3}}}},
        {"a press after a release, its moves after it", true,
         {{K::Up, {5, 5}}, {K::Down, {50, 50}}, {K::Move, {60, 60}}, {K::Move, {70, 70}}},
         {{false, true, false, {5, 5}}, {true, false, true, {50, 50}}, {false, false, true, {70, 70}}}},
        {"a hover after a release waits", false, {{K::Down, {1, 1}}, {K::Up, {4, 4}}, {K::Move, {9, 9}}},
         {{true, false, true, {1, 1}}, {false, true, false, {4, 4}}, {false, false, false, {9, 9}}}},
        {"two taps", false, {{K::Down, {1, 1}}, {K::Up, {1, 1}}, {K::Down, {9, 9}}, {K::Up, {8, 8}}},
         {{true, false, true, {1, 1}}, {false, true, false, {1, 1}}, {true, false, true, {9, 9}},
          {false, true, false, {8, 8}}, {false, false, false, {8, 8}}}},
        {"a second finger down is no press", false, {{K::Down, {1, 1}}, {K::Down, {7, 7}}, {K::Up, {2, 2}}},
         {{true, false, true, {1, 1}}, {false, true, false, {2, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input in;
        // The press gets a frame to itself first, so the row's events start with the pointer down
        // and nothing waiting.
        if (c.heldBefore) {
            in.queuePointer({K::Down, {0, 0}});
            in.beginFrame(kScreenW, kScreenH);
        }
        // All events are queued before the first frame is read, so it is the input that has to
        // spread them over the frames.
        for (const auto& e : c.events) in.queuePointer(e);
        for (size_t f = 0; f < c.want.size(); ++f) {
            SCOPED_TRACE(f);
            in.beginFrame(kScreenW, kScreenH);
            EXPECT_EQ(in.pointerPressed(), c.want[f].pressed);
            EXPECT_EQ(in.pointerReleased(), c.want[f].released);
            EXPECT_EQ(in.pointerHeld(), c.want[f].held);
            EXPECT_EQ(in.pointerPosition(), c.want[f].at);
        }
    }
}

TEST(Input, RemapMovesTheHeldPointAndTheWaitingEvents) {
    Input in;
    in.queuePointer({RawPointer::Down, {10, 10}});
    in.beginFrame(kScreenW, kScreenH);
    in.queuePointer({RawPointer::Move, {20, 20}});
    // The held point (10,10) becomes (20,11) at once. The waiting move to (20,20) is mapped as
    // well and shows as (40,21) in the next frame; left unmapped, it would jump back to the old
    // coordinates.
    in.remap([](Vec2 p) { return Vec2{p.x * 2, p.y + 1}; }, kScreenW, kScreenH);
    EXPECT_EQ(in.pointerPosition(), (Vec2{20, 11}));
    in.beginFrame(kScreenW, kScreenH);
    EXPECT_EQ(in.pointerPosition(), (Vec2{40, 21}));
}

// A mouse dragged out of the window, a replayed point beyond the screen, a held point that a
// narrower screen no longer shows: each stands at the screen's edge, within its outermost pixels.
TEST(Input, PositionsAreKeptToTheScreen) {
    // The limit is half a pixel in from each side, so on a screen of 200 by 100 positions run from
    // 0.5 to 199.5 across and to 99.5 up. A y equal to the height is already outside.
    struct Case { const char* name; Vec2 at, want; };
    for (Case c : {Case{"right and above", {250, 130}, {kScreenW - 0.5f, kScreenH - 0.5f}},
                   Case{"left and below", {-40, -3}, {0.5f, 0.5f}},
                   Case{"on the top row", {30, float(kScreenH)}, {30, kScreenH - 0.5f}},
                   Case{"inside", {30, 40}, {30, 40}}}) {
        SCOPED_TRACE(c.name);
        Input in;
        in.queuePointer({RawPointer::Down, {50, 50}});
        in.queuePointer({RawPointer::Move, c.at});
        // The first call shows the press at (50,50) and the second the move, so two are needed
        // before the position is read.
        in.beginFrame(kScreenW, kScreenH);
        in.beginFrame(kScreenW, kScreenH);
        EXPECT_EQ(in.pointerPosition(), c.want);
        // A release can also come from outside the screen, and its position is held to the edge in
        // the same way.
        in.queuePointer({RawPointer::Up, c.at});
        in.beginFrame(kScreenW, kScreenH);
        EXPECT_TRUE(in.pointerReleased());
        EXPECT_EQ(in.pointerPosition(), c.want);
    }
    Input in;
    in.queuePointer({RawPointer::Down, {190, 50}});
    in.beginFrame(kScreenW, kScreenH);
    // 190 doubled is 380, beyond the width of 200, so the held point stops at 199.5.
    in.remap([](Vec2 p) { return Vec2{p.x * 2, p.y}; }, kScreenW, kScreenH);
    EXPECT_EQ(in.pointerPosition(), (Vec2{kScreenW - 0.5f, 50})) << "the held point, remapped past the side";
}

TEST(CameraView, ConvertsBetweenScreenViewportAndWorld) {
    TestScene t;
    Camera& cam = t.scene.camera();
    Object& o = t.scene.create("cam");
    o.setPosition({4, 0, 0});
    // The view is centred on this object, so the middle of the screen is world x = 4.
    cam.object = &o;
    // The view is 20 units high whatever the screen, so 800 pixels give 40 to a unit and the width
    // of 1600 shows 40 units, from -16 to 24. The point (5,1) is one unit right of and above the
    // centre: (800 + 40, 400 + 40).
    cam.setScreenSize(1600, 800);
    EXPECT_EQ(cam.viewportToWorld({0.5f, 0.5f}), (Vec2{4, 0}));
    EXPECT_EQ(cam.viewportToWorld({1, 1}), (Vec2{24, 10}));
    EXPECT_EQ(cam.viewportToWorld({0, 0}), (Vec2{-16, -10}));
    EXPECT_EQ(cam.worldToScreen({5, 1}), (Vec2{840, 440}));
    EXPECT_EQ(cam.screenToWorld({840, 440}), (Vec2{5, 1}));
    EXPECT_EQ(cam.worldToViewport({24, -10}), (Vec2{1, 0}));
    // A narrower screen keeps the height and shows less width: 10 units to each side of x = 4, so
    // the right edge is at 14.
    cam.setScreenSize(800, 800);
    EXPECT_EQ(cam.viewportToWorld({1, 1}), (Vec2{14, 10}));
}

}  // namespace
}  // namespace wl::test
