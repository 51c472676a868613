// Building objects from content: parts, fields, references, templates, and faults named exactly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/animator.h"
#include "platform/content/load.h"
#include "platform/prefab.h"
#include "platform/registry.h"
#include "platform/particles.h"
#include "test_scene.h"

namespace wl::test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Carries one field of each plain kind plus object and template references, so a test can fill
// whichever it needs and read back what the loader stored.
class Holder : public Behaviour {
public:
    WL_BEHAVIOUR(Holder)
    ObjectRef target;
    ObjectRef needsSprite;
    const Template* templ = nullptr;
    Color tint;
    float speed = 1;
    int count = 0;
    bool flag = false;
    std::string word;
    int created = 0;
    // Every field may be left out, so each case below can give just the one it is about.
    void describe(Describer& d) override {
        d.optional("target", target);
        // The extra argument makes the load fail when the path leads to an object without a
        // sprite, even though the object itself exists.
        d.optional("needsSprite", needsSprite, Describer::Needs::Sprite);
        d.optional("templ", templ);
        d.optional("tint", tint);
        d.optional("speed", speed);
        d.optional("count", count);
        d.optional("flag", flag);
        d.optional("word", word);
    }
    void onCreate() override { created++; }
};

// Joins a scene, its resources and a registry that knows Holder. Templates a definition refers to
// must be added before build(), because names are resolved while the object is being built.
struct ContentScene : TestScene {
    BehaviourRegistry registry;
    ContentScene() { registry.add<Holder>(); }
    Object& build(const json& def) { return buildObject(scene, registry, def, "test.json"); }
    void addTemplate(const std::string& name, const json& def) { buildTemplate(res, registry, name, def); }
    // Gives the text of a content fault, or "no error" when the object was built. Other kinds of
    // exception pass through and fail the test.
    std::string error(const json& def) {
        try {
            build(def);
        } catch (const ContentError& e) {
            return e.what();
        }
        return "no error";
    }
};

TEST(Content, FillsFieldsAndResolvesRelativeReferences) {
    ContentScene t;
    t.addTemplate("nut", {{"name", "nut"}, {"tag", "nut"}});
    // The target path starts at the object carrying the behaviour: "arm/hand" is the child hand of
    // its child arm. The template name is looked up among those added above.
    Object& o = t.build({{"name", "root"},
                         {"behaviours", {{{"class", "Holder"},
                                          {"fields", {{"target", "arm/hand"}, {"templ", "nut"}, {"tint", "#FF800080"},
                                                      {"speed", 2.5}, {"count", 3}, {"flag", true}, {"word", "hi"}}}}}},
                         {"children", {{{"name", "arm"}, {"children", {{{"name", "hand"}}}}}}}});
    auto* h = o.behaviour<Holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->target.get(), o.find("arm/hand"));
    EXPECT_EQ(h->templ, t.res.findTemplate("nut"));
    EXPECT_NEAR(h->tint.r, 1, 1e-6);
    // #FF800080 is read as red, green, blue, alpha: FF is 255 and gives 1, each 80 is 128 and
    // gives 128/255, about 0.502.
    EXPECT_NEAR(h->tint.g, 128 / 255.0f, 1e-6);
    EXPECT_NEAR(h->tint.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(h->speed, 2.5f);
    EXPECT_EQ(h->count, 3);
    EXPECT_TRUE(h->flag);
    EXPECT_EQ(h->word, "hi");
    EXPECT_EQ(h->created, 1) << "onCreate once, after the fields";
}

// The reader gives the same value as the library's own parser, whatever the file holds.
TEST(ContentText, ReadsTheSameValueAsThePlainParser) {
    // The inputs cover the ends of the number range (the largest unsigned and the smallest signed
    // 64-bit integers), empty lists and objects, an escape, a bare value at the top and blanks
    // around it.
    for (const char* text : {R"({"a": [1, -2, 3.5, 1e300, true, false, null, "x\u00e9"], "b": {"c": {}, "d": []}})",
                             R"([[[]], [{"k": [0]}], 18446744073709551615, -9223372036854775808])", R"("just text")",
                             R"(  42  )", R"({})"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseContentJson(text, "t.json"), json::parse(text));
    }
}

// A fault names the place where the reader stopped: the key of each object and the index of each
// list on the way down, counted after the values finished before it.
TEST(ContentText, AFaultInTheTextNamesItsPlace) {
    struct Case { const char* text; const char* says; };
    // In the first case the 1 in c is already finished, so the object after it has index 1 and the
    // place is c[1].d. In the second, the inner [2] counts as one value, which puts 1e999 at c[2].
    // The last text has 11 characters and breaks off, so its fault is at column 12.
    std::vector<Case> cases{
        {R"({"a": {"b": 1}, "c": [1, {"d": 2, "d": 3}]})", "t.json: c[1].d: the key \"d\" appears twice"},
        {R"({"a": {"b": 1}, "c": [1, [2], 1e999]})", "t.json: c[2]: number overflow parsing '1e999'"},
        {R"({"a": {"b": [1, 2]}, "a": 0})", "t.json: a: the key \"a\" appears twice"},
        {R"([{"x": 1}, {"x": 1, "x": 2}])", "t.json: [1].x: the key \"x\" appears twice"},
        {R"({"a": [1, 2)", "t.json: parse error at line 1, column 12"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseContentJson(c.text, "t.json");
            // Reached only when the parser accepted the text. It records a failure, without which
            // a case that raises no fault would pass unnoticed.
            ADD_FAILURE() << "no fault";
        } catch (const ContentError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.says));
        }
    }
    // The object, its list and 64 further lists make 66 levels, two beyond the limit. The brackets
    // are balanced, so depth is the only thing wrong with the text.
    std::string deep = "{\"k\": [" + std::string(kMaxContentDepth, '[') + std::string(kMaxContentDepth, ']') + "]}";
    try {
        parseContentJson(deep, "t.json");
        ADD_FAILURE() << "no fault";
    } catch (const ContentError& e) {
        // Just the start of the place is compared, since the full one repeats [0] for every level
        // down to where the reader stopped.
        EXPECT_THAT(e.what(), HasSubstr("t.json: k[0][0]"));
        EXPECT_THAT(e.what(), HasSubstr("nested more than 64 levels deep"));
    }
}

// Clones share what their template's animator declares, but each plays its own states.
TEST(Content, ClonesOfATemplateAnimateEachOnItsOwn) {
    ContentScene t;
    t.addTemplate("blinker", {{"name", "blinker"},
                              {"animator",
                               {{"states", {{"idle", {{"length", 1}}}, {"blink", {{"length", 1}}}}},
                                {"initial", "idle"},
                                {"triggers", {"go"}},
                                {"transitions", {{{"to", "blink"}, {"trigger", "go"}}}}}}});
    const Template& tmpl = *t.res.findTemplate("blinker");
    Object& a = t.scene.instantiate(tmpl);
    Object& b = t.scene.instantiate(tmpl);
    // The trigger is set on one clone only. If the two shared their running state as they share
    // the declared one, b would leave "idle" as well.
    a.animator()->setTrigger("go");
    t.scene.frame(0.1);
    EXPECT_EQ(a.animator()->state(), "blink");
    EXPECT_EQ(b.animator()->state(), "idle");
}

TEST(Content, ClonesAreNamedAfterTheirTemplateAndPlaced) {
    ContentScene t;
    t.addTemplate("nut", {{"name", "nut"}, {"tag", "nut"}, {"layer", 10},
                          {"collider", {{"kind", "circle"}, {"radius", 0.3}}},
                          {"children", {{{"name", "nut_before"}}}}});
    // The position and rotation given here become the clone's own. The second clone gets different
    // ones, so values kept on the template by mistake would show up.
    Object& a = t.scene.instantiate(*t.res.findTemplate("nut"), {1, 2, 3}, {0, 0, 45});
    Object& b = t.scene.instantiate(*t.res.findTemplate("nut"), {4, 5, 6}, {0, 0, 0});
    EXPECT_EQ(a.name(), "nut(Clone)");
    EXPECT_EQ(a.tag(), "nut");
    EXPECT_EQ(a.layer(), 10);
    EXPECT_EQ(a.position(), (Vec3{1, 2, 3}));
    EXPECT_NEAR(a.euler().z, 45, 1e-4);
    ASSERT_NE(a.find("nut_before"), nullptr);
    EXPECT_NE(a.find("nut_before"), b.find("nut_before")) << "each clone has its own children";
    // The clones are expected in the order they were made. Their nut_before children carry no tag
    // and so must not appear in the list.
    EXPECT_EQ(t.scene.findActiveByTag("nut"), (std::vector<Object*>{&a, &b}));
}

TEST(Content, FaultsNameTheFileThePlaceAndWhatIsWrong) {
    ContentScene t;
    struct Case { json def; std::string says; };
    // Every definition holds a single fault, so the message can come from nothing else. For the
    // reach limit, a size of 2002 extends 1001 units to each side, and a radius of 0.5 at an
    // offset of 999.8 reaches 1000.3, both just over 1000.
    std::vector<Case> cases{
        {{{"name", "x"}, {"spirte", {}}}, "test.json: unknown key \"spirte\""},
        {{{"name", "x"}, {"behaviours", {{{"class", "Nope"}}}}}, "test.json: behaviours[0].class: no behaviour class \"Nope\""},
        {{{"name", "x"}, {"behaviours", {{{"class", "Holder"}, {"fields", {{"sped", 1}}}}}}},
         "behaviours[0].fields.sped: unknown field \"sped\""},
        {{{"name", "x"}, {"behaviours", {{{"class", "Holder"}, {"fields", {{"speed", "fast"}}}}}}},
         "behaviours[0].fields.speed: expected a number, found string"},
        {{{"name", "x"}, {"behaviours", {{{"class", "Holder"}, {"fields", {{"count", 1.5}}}}}}},
         "fields.count: expected a whole number"},
        {{{"name", "x"}, {"behaviours", {{{"class", "Holder"}, {"fields", {{"target", "ghost"}}}}}}},
         "fields.target: no object at \"ghost\""},
        {{{"name", "x"}, {"behaviours", {{{"class", "Holder"}, {"fields", {{"needsSprite", "."}}}}}}},
         "fields.needsSprite: \".\" does not carry a sprite"},
        {{{"name", "x"}, {"behaviours", {{{"class", "Holder"}, {"fields", {{"templ", "acorn"}}}}}}},
         "fields.templ: no template \"acorn\""},
        {{{"name", "x"}, {"behaviours", {{{"class", "Holder"}, {"fields", {{"tint", "#12345"}}}}}}},
         "fields.tint: expected a colour"},
        {{{"name", "x"}, {"sprite", {{"name", "sprite/nothing"}}}}, "sprite.name: no sprite \"sprite/nothing\""},
        {{{"name", "x"}, {"audio", {{"clip", "audio/nothing"}}}}, "audio.clip: no sound \"audio/nothing\""},
        {{{"name", "x"}, {"collider", {{"kind", "blob"}}}}, "collider.kind: expected \"box\", \"polygon\" or \"circle\""},
        {{{"name", "x"}, {"collider", {{"kind", "polygon"}, {"points", {{0, 0}, {1, 0}}}}}}, "a polygon needs 3 to 8 points"},
        // Positions are bounded by a float's range; a collider's reach by what the physics can hold.
        {{{"name", "x"}, {"collider", {{"kind", "polygon"}, {"points", {{0, 0}, {1e18, 0}, {0, 1}}}}}},
         "collider.points: a collider may reach at most 1000 units from its object"},
        {{{"name", "x"}, {"collider", {{"size", {2002, 1}}}}}, "collider.size: a collider may reach at most 1000 units"},
        {{{"name", "x"}, {"collider", {{"kind", "circle"}, {"radius", 0.5}, {"offset", {999.8, 0}}}}},
         "collider.radius: a collider may reach at most 1000 units"},
        {{{"name", "x"}, {"layer", 40}}, "layer: layers run from 0 to 31"},
        {{{"name", "x"}, {"bindings", {{{"on", "wiggle"}, {"call", "Holder.X"}}}}}, "bindings[0].on: expected \"press\""},
        {{{"name", "x"}, {"children", {{{"tag", "t"}}}}}, "children[0]: every object needs a name"},
    };
    // Compared by substring, so a case may leave out the file name or the tail of a long message.
    // The dumped definition tells which case failed.
    for (auto& c : cases) EXPECT_THAT(t.error(c.def), HasSubstr(c.says)) << c.def.dump();
}

// ---- the contract a behaviour declares ----

// Needs every kind of field; the sprite and the clip come last, as content may give them null.
class Needy : public Behaviour {
public:
    WL_BEHAVIOUR(Needy)
    ObjectRef target, withSprite;
    // Starts as null and is filled by the load, like the other pointers in this class.
    const Template* templ = nullptr;
    Color tint;
    float speed = 0;
    int count = 0;
    bool flag = false;
    std::string word;
    const SpriteAsset* picture = nullptr;
    const AudioClip* clip = nullptr;
    void describe(Describer& d) override {
        // Unlike optional(), field() makes a missing key an error that names the class and the
        // field.
        d.field("target", target);
        d.field("withSprite", withSprite, Describer::Needs::Sprite);
        d.field("templ", templ);
        d.field("tint", tint);
        d.field("speed", speed);
        d.field("count", count);
        d.field("flag", flag);
        d.field("word", word);
        d.field("picture", picture);
        d.field("clip", clip);
    }
};

// Clones a template and plays a sound that no field names: both must exist at load.
class Shooter : public Behaviour {
public:
    WL_BEHAVIOUR(Shooter)
    const Template* trail = nullptr;
    Sound star;
    void describe(Describer& d) override {
        // Ties a template name written in the code to the pointer. Content has no key for it, so
        // the only way it can fail is that no such template exists.
        d.resource("stardust", trail);
        // The name given here is looked up under audio/, so "star" is reported as "audio/star"
        // when there is no such sound.
        d.sound("star", star);
    }
};

// Adds the "nut" template because the complete set of Needy's fields refers to it. Holder is
// already registered by the base.
struct ContractScene : ContentScene {
    ContractScene() {
        registry.add<Needy>();
        registry.add<Shooter>();
        addTemplate("nut", {{"name", "nut"}});
    }
};

TEST(Content, EveryFieldIsRequiredUnlessDeclaredOptional) {
    ContractScene t;
    // A set that satisfies every declaration: "." is the object itself, and "pic" is the child
    // with a sprite that def() adds. The keys of picture and clip must be present even though
    // their values are null.
    json all = {{"target", "."}, {"withSprite", "pic"}, {"templ", "nut"}, {"tint", "#FFFFFF"}, {"speed", 1},
                {"count", 2},    {"flag", true},        {"word", "w"},    {"picture", nullptr},  {"clip", nullptr}};
    auto def = [](json fields) {
        return json{{"name", "x"},
                    {"behaviours", {{{"class", "Needy"}, {"fields", fields}}}},
                    {"children", {{{"name", "pic"}, {"sprite", json::object()}}}}};
    };
    // The complete set has to load first. Only then can a fault in the loop be put down to the one
    // field taken out.
    ASSERT_EQ(t.error(def(all)), "no error");
    for (auto& [name, value] : all.items()) {
        json fields = all;
        fields.erase(name);
        // The whole message is compared, so the fault must name exactly the field that was erased
        // and not another one.
        EXPECT_EQ(t.error(def(fields)), "test.json: behaviours[0].fields: Needy needs the field \"" + name + "\"");
    }
    // Holder declares all of its fields optional: left out, each keeps the value the class gave it.
    Object& o = t.build({{"name", "h"}, {"behaviours", {{{"class", "Holder"}}}}});
    EXPECT_EQ(o.behaviour<Holder>()->speed, 1);
    EXPECT_EQ(o.behaviour<Holder>()->templ, nullptr);
}

TEST(Content, RunTimeResourcesAndSoundsAreResolvedAtLoad) {
    ContractScene t;
    json def = {{"name", "s"}, {"behaviours", {{{"class", "Shooter"}}}}};
    // The load stops at the first resource it cannot find. The sound's fault therefore shows only
    // after the template has been added below.
    EXPECT_EQ(t.error(def), "test.json: behaviours[0]: Shooter needs the template \"stardust\": no template \"stardust\"");
    t.addTemplate("stardust", {{"name", "stardust"}});
    EXPECT_THAT(t.error(def), HasSubstr("test.json: behaviours[0]: Shooter plays the sound \"star\": no sound \"audio/star\""));
}

// Only clones, so its template is resolved without a sound to play.
class Cloner : public Behaviour {
public:
    WL_BEHAVIOUR(Cloner)
    const Template* trail = nullptr;
    void describe(Describer& d) override { d.resource("stardust", trail); }
};

TEST(Content, ADeclaredTemplateIsResolvedIntoItsPointer) {
    ContractScene t;
    t.addTemplate("stardust", {{"name", "stardust"}});
    // Registered here because the fixture does not know this class, and build() would refuse the
    // name otherwise.
    t.registry.add<Cloner>();
    Object& o = t.build({{"name", "c"}, {"behaviours", {{{"class", "Cloner"}}}}});
    // Both sides must be the same template object, not an equal copy.
    EXPECT_EQ(o.behaviour<Cloner>()->trail, t.res.findTemplate("stardust"));
}

// Reaches for children and parts of its own object, and into the clones of a template: all of it
// found when the object is made, or the load stops naming what is missing.
class Reacher : public Behaviour {
public:
    WL_BEHAVIOUR(Reacher)
    Sprite* hat = nullptr;
    Object* face = nullptr;
    Animator* own = nullptr;
    const Template* shell = nullptr;
    // Stands for a place inside a template instead of one object. Calling in() with a clone gives
    // that clone's own child.
    ClonedChild shellBody;
    Holder* holder = nullptr;
    void describe(Describer& d) override {
        // What the pointer receives follows from its type: a Sprite* gets the part on the child,
        // while the Object* below gets the child itself, with the part it needs named separately.
        d.child("body/hat", hat);
        d.child("face", face, Describer::Needs::Sprite);
        d.part(own);
        // Comes before the next three calls because they look into the template that this pointer
        // refers to.
        d.resource("shell", shell);
        d.carries(shell, Describer::Needs::Collider);
        d.carries<Holder>(shell);
        d.child(shell, "inner/body", shellBody, Describer::Needs::Sprite);
        // Filled from a path in the content, which must lead to an object carrying a Holder. Left
        // out, it stays null.
        d.optional("holder", holder);
    }
};

// Holds a matching pair of definitions that together meet all of Reacher's needs. They are plain
// members, so a test can change its own copy without touching another test's.
struct ReachScene : ContentScene {
    ReachScene() { registry.add<Reacher>(); }
    json shell = {{"name", "shell"},
                  {"collider", json::object()},
                  {"behaviours", {{{"class", "Holder"}}}},
                  {"children", {{{"name", "inner"}, {"children", {{{"name", "body"}, {"sprite", json::object()}}}}}}}};
    // The order of the children matters to the cases below, which reach them by index: 0 is body
    // with its hat, 1 is face.
    json reacher = {{"name", "r"},
                    {"animator", {{"states", {{"idle", json::object()}}}}},
                    {"behaviours", {{{"class", "Reacher"}}}},
                    {"children", {{{"name", "body"}, {"children", {{{"name", "hat"}, {"sprite", json::object()}}}}},
                                  {{"name", "face"}, {"sprite", json::object()}}}}};
};

TEST(Content, DeclaredChildrenAndPartsAreFoundWhenTheObjectIsMade) {
    ReachScene t;
    t.addTemplate("shell", t.shell);
    json def = t.reacher;
    // Adds a child with a Holder and points the optional field at it, so that the field is tested
    // filled as well as left out.
    def["children"].push_back({{"name", "h"}, {"behaviours", {{{"class", "Holder"}}}}});
    def["behaviours"][0]["fields"] = {{"holder", "h"}};
    Object& o = t.build(def);
    Reacher& r = *o.behaviour<Reacher>();
    EXPECT_EQ(r.hat, o.find("body/hat")->sprite());
    EXPECT_EQ(r.face, o.find("face"));
    EXPECT_EQ(r.own, o.animator());
    // Checked before the clone below is made, since that clone brings a second Holder into the
    // scene.
    EXPECT_EQ(r.holder, t.scene.findBehaviour("Holder"));
    Object& clone = t.scene.instantiate(*r.shell);
    EXPECT_EQ(r.shellBody.in(clone), clone.find("inner/body"));
}

TEST(Content, WhatADeclaredChildOrPartLacksStopsTheLoadInOneLine) {
    struct Case {
        const char* name;
        // Gets both definitions, as a fault may lie in the object itself or in the template it
        // clones. A case leaves the parameter it does not use unnamed.
        std::function<void(json& reacher, json& shell)> breakIt;
        std::string says;
    };
    // Each case takes one thing away from a pair that otherwise loads. A path is followed step by
    // step, so for "inner/body" the message names the step that failed: no "inner" on the
    // template, or an "inner" without "body".
    std::vector<Case> cases{
        {"a child on the path renamed", [](json& r, json&) { r["children"][0]["name"] = "torso"; },
         "test.json: behaviours[0]: Reacher needs a child \"body/hat\" of \"r\""},
        {"the part on a child gone", [](json& r, json&) { r["children"][1].erase("sprite"); },
         "test.json: behaviours[0]: Reacher needs a sprite on its child \"face\""},
        {"a part of its own object gone", [](json& r, json&) { r.erase("animator"); },
         "test.json: behaviours[0]: Reacher needs an animator on its own object"},
        {"a part of the template's own object gone", [](json&, json& s) { s.erase("collider"); },
         "test.json: behaviours[0]: Reacher needs a collider on the template \"shell\" (templates/shell.json)"},
        {"the template's behaviour gone", [](json&, json& s) { s.erase("behaviours"); },
         "test.json: behaviours[0]: Reacher needs the behaviour Holder on the template \"shell\" (templates/shell.json)"},
        {"a child of the template removed",
         [](json&, json& s) { s["children"] = json::array(); },
         "test.json: behaviours[0]: Reacher needs the child \"inner/body\" of the template \"shell\" "
         "(templates/shell.json): the template has no child \"inner\""},
        {"a grandchild of the template renamed",
         [](json&, json& s) { s["children"][0]["children"][0]["name"] = "core"; },
         "test.json: behaviours[0]: Reacher needs the child \"inner/body\" of the template \"shell\" "
         "(templates/shell.json): \"inner\" has no child \"body\""},
        {"the part on the template's child gone",
         [](json&, json& s) { s["children"][0]["children"][0].erase("sprite"); },
         "test.json: behaviours[0]: Reacher needs a sprite on the child \"inner/body\" of the template \"shell\" "
         "(templates/shell.json)"},
        {"a behaviour field without the class it must carry",
         [](json& r, json&) { r["behaviours"][0]["fields"] = {{"holder", "face"}}; },
         "test.json: behaviours[0].fields.holder: \"face\" does not carry the behaviour Holder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case keeps the templates and objects of earlier cases from
        // satisfying a need of this one.
        ReachScene t;
        json reacher = t.reacher, shell = t.shell;
        c.breakIt(reacher, shell);
        // The altered shell is still a valid template on its own. What it lacks comes to light
        // only when the reacher that relies on it is loaded.
        t.addTemplate("shell", shell);
        EXPECT_EQ(t.error(reacher), c.says);
    }
}

TEST(Content, LayersMayBeNamed) {
    ContentScene t;
    // The name stands for layer 11, and a layer may equally be given by its number, as two lines
    // below.
    EXPECT_EQ(t.build({{"name", "b"}, {"layer", "branches"}}).layer(), 11);
    EXPECT_EQ(t.build({{"name", "l"}, {"layer", "ignoreQueries"}}).layer(), kIgnoreQueryLayer);
    EXPECT_EQ(t.build({{"name", "n"}, {"layer", 10}}).layer(), 10);
    EXPECT_THAT(t.error({{"name", "x"}, {"layer", "twigs"}}), HasSubstr("test.json: layer: no layer named \"twigs\""));
}

// Class-wide variables of every kind, declared once with their initial values.
class Moody : public Behaviour {
public:
    // The variables sit in a nested struct instead of static members, so that every scene can have
    // its own set.
    WL_BEHAVIOUR(Moody)
    struct Shared {
        std::string mood = "calm";
        bool raining = false;
        int count = 3;
        float speed = 1.5f;
        Rect area{0.1f, 0, 0.8f, 1};
        ObjectRef chosen;
        void describe(ClassDescriber& d) const {
            // sharedText() lists the value at the top level under its bare name, while shared()
            // puts it under classVariables with the class name in front, as in "Moody.raining".
            d.sharedText("mood", mood);
            d.shared("raining", raining);
            d.shared("count", count);
            d.shared("speed", speed);
            d.shared("area", area);
            d.shared("chosen", chosen);
        }
    };
    // Returns a reference to the set held by the given scene, so a write through it is seen by
    // later reads of the same scene.
    static Shared& shared(const Scene& s) { return s.classState<Shared>(); }
};

TEST(Content, ClassVariablesBelongToTheirSceneAndAreListedFromTheirDeclaration) {
    // Two scenes live side by side: the first is changed, the second must keep the declared
    // initial values.
    ContentScene t, other;
    t.registry.add<Moody>();
    Object& o = t.scene.create("o");
    Moody::Shared& vars = Moody::shared(t.scene);
    EXPECT_EQ(vars.mood, "calm") << "a scene starts with the declared initial values";
    vars.mood = "cross";
    vars.raining = true;
    vars.count = 9;
    vars.chosen = &o;
    // A scene built beside it (the loader's trial, another test) has its own.
    const Moody::Shared& fresh = Moody::shared(other.scene);
    EXPECT_EQ(fresh.mood, "calm");
    EXPECT_FALSE(fresh.raining);
    EXPECT_EQ(fresh.count, 3);
    EXPECT_FALSE(fresh.chosen.alive());

    json v = t.registry.classVariables(t.scene);
    EXPECT_EQ(v["mood"], "cross") << "text variables stand at the top, by their own name";
    EXPECT_EQ(v["classVariables"]["Moody.raining"], true);
    EXPECT_EQ(v["classVariables"]["Moody.count"], 9);
    // 1.5 has an exact float value, so comparing the listed number for equality is sound here.
    EXPECT_EQ(v["classVariables"]["Moody.speed"], 1.5);
    EXPECT_EQ(v["classVariables"]["Moody.area"].size(), 4u);
    // An object reference is listed as the object's serial number.
    EXPECT_EQ(v["classVariables"]["Moody.chosen"], o.serial());
    // The other scene is listed through the first one's registry: the registry supplies the
    // declarations and the scene passed in supplies the values.
    EXPECT_EQ(t.registry.classVariables(other.scene)["classVariables"]["Moody.count"], 3);
}

TEST(Content, TemplatesCannotReachOutOfThemselves) {
    ContentScene t;
    // Puts an object at /world into the live scene, so the path would have something to find. The
    // template must be refused all the same.
    t.build({{"name", "world"}});
    try {
        // Told as the template is built at load, not at its first clone.
        t.addTemplate("bad", {{"name", "bad"}, {"behaviours", {{{"class", "Holder"}, {"fields", {{"target", "/world"}}}}}}});
        ADD_FAILURE() << "no error";
    } catch (const ContentError& e) {
        EXPECT_THAT(e.what(), HasSubstr("templates/bad.json: behaviours[0].fields.target: a template cannot refer"));
    }
}

// ---- the animator ----

std::shared_ptr<AnimatorData> hintAnimation() {
    // Four states built directly in code: the trigger moves "one" to "two", the end of its clip
    // moves "two" to "rest", and the flag moves any state to "flying".
    auto d = std::make_shared<AnimatorData>();
    // Lasts 2 s and loops, while the hand rises from 0 to 10 within the first second.
    AnimClip one{2, true, {{"hand", AnimProperty::PosY, {{0, 0, nullptr}, {1, 10, nullptr}}}}, {}};
    AnimClip two{1, false, {{"hand", AnimProperty::PosX, {{0, 0, nullptr}, {1, -4, nullptr}}},
                            {"", AnimProperty::Active, {{0, 1, nullptr}}}}, {}};
    AnimClip rest{1, true, {}, {}};
    // Names and clips are matched by position, so both lists must keep the same order and length.
    // The initial state and the from and to of the transitions are indexes into them.
    d->stateNames = {"one", "two", "rest", "flying"};
    d->states = {one, two, rest, rest};
    d->initial = 0;
    d->triggers = {"next"};
    d->parameters = {{"fly", 0}};
    AnimTransition next;
    next.from = 0;
    next.to = 1;
    next.trigger = "next";
    AnimTransition done;
    done.from = 1;
    done.to = 2;
    done.atEnd = true;
    AnimTransition fly;
    // -1 stands for any state, so this transition can be taken from wherever the machine is.
    fly.from = -1;
    fly.to = 3;
    fly.conditions = {{"fly", AnimCondition::IsTrue, 0}};
    d->transitions = {next, done, fly};
    return d;
}

TEST(AnimatorMachine, TriggersFlagsAndClipEndsMoveBetweenStates) {
    TestScene t;
    Object& o = t.scene.create("hint");
    Object& hand = t.scene.create("hand", &o);
    Animator& a = o.addAnimator(std::make_unique<Animator>(hintAnimation()));
    t.frames(30);
    EXPECT_EQ(a.state(), "one");
    EXPECT_NEAR(hand.localPosition().y, 5, 1e-3) << "half way at 0.5 s, eased";
    a.setTrigger("next");
    t.frames(1);
    EXPECT_EQ(a.state(), "two");
    // With the frame above this makes 60 since the trigger was set, one second, and the clip has
    // not been left yet. The next two frames carry it past its end.
    t.frames(59);
    EXPECT_EQ(a.state(), "two");
    t.frames(2);
    EXPECT_EQ(a.state(), "rest") << "left when its clip ended";
    // "rest" moves nothing, so the hand stays where the last key of "two" left it.
    EXPECT_FLOAT_EQ(hand.localPosition().x, -4);
    a.setBool("fly", true);
    t.frames(1);
    EXPECT_EQ(a.state(), "flying");
    // The flag is still true in these frames, so the condition of the transition into "flying"
    // keeps holding.
    t.frames(3);
    EXPECT_EQ(a.state(), "flying") << "\"any\" does not re-enter its own target";
}

TEST(AnimatorMachine, ATriggerWaitsUntilATransitionTakesIt) {
    TestScene t;
    Object& o = t.scene.create("hint");
    t.scene.create("hand", &o);
    Animator& a = o.addAnimator(std::make_unique<Animator>(hintAnimation()));
    a.setBool("fly", true);
    t.frames(1);
    ASSERT_EQ(a.state(), "flying");
    // "next" belongs to the transition out of "one" alone, and the one from any state asks for the
    // flag and leads to where the machine already is.
    a.setTrigger("next");  // no transition from "flying" takes it
    t.frames(5);
    EXPECT_EQ(a.state(), "flying");
}

// ---- particles ----

TEST(ParticleEmitters, EmitAtTheirRateAndDieAtTheirLifetime) {
    TestScene t;
    Object& o = t.scene.create("dust");
    auto e = std::make_unique<ParticleEmitter>();
    e->rate = 30;
    e->lifetime = 0.5f;
    e->speed = 2;
    e->angle = 0;
    // Ownership passes to the object here and e is empty afterwards, so the test goes on through
    // the returned reference.
    ParticleEmitter& p = o.addParticles(std::move(e));
    t.frames(60);
    // One second is twice the lifetime, so births and deaths balance: 30 a second living 0.5 s
    // leave about 15 alive.
    EXPECT_NEAR(p.count(), 15, 1);
    p.stop();
    // 31 frames last a little longer than the 0.5 s lifetime, so even a particle born just before
    // stop() is gone.
    t.frames(31);
    EXPECT_EQ(p.count(), 0);
}

TEST(ParticleEmitters, ACustomSpaceCarriesTheParticles) {
    TestScene t;
    Object& sky = t.scene.create("sky");
    Object& o = t.scene.create("trail");
    auto e = std::make_unique<ParticleEmitter>();
    e->rate = 60;
    // A long life and no speed keep the first particle in the list and at rest, so that only
    // moving the sky can change its place.
    e->lifetime = 10;
    e->speed = 0;
    ParticleEmitter& p = o.addParticles(std::move(e));
    // Set before the first frame, so the particles are already born in the sky's space.
    p.simulationSpace = &sky;
    t.frames(2);
    ASSERT_GT(p.count(), 0);
    Vec2 before = p.worldPosition(p.particles()[0]);
    sky.setPosition({3, 0, 0});
    // No frame runs between the two readings, so the shift of 3 comes from worldPosition() alone,
    // which applies the sky's present place.
    Vec2 after = p.worldPosition(p.particles()[0]);
    EXPECT_NEAR(after.x - before.x, 3, 1e-5);
}

// The birth box's scale and the particles' start size, set from code on an emitter that may be
// turned about x: turned by -90 degrees its z axis points up, so z sets the height drawn.
struct ShapeCase {
    // The half extent is the shape size of 2, halved, times the scale. Width uses the x scale.
    // Height uses y when unturned and z at 90 degrees either way: turned by -90, a scale of (0.25,
    // 1, 0) gives 0.25 by 0, and the y scale of 1 does not show.
    float rotationX;
    Vec3 shapeScale;
    Vec2 halfExtent;  // of the birth box as drawn, for a shape size of (2, 2)
};
class ParticleShapeScale : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ParticleShapeScale, BornInsideTheScaledBoxAtTheStartSize) {
    const ShapeCase& c = GetParam();
    TestScene t;
    Object& o = t.scene.create("splash");
    o.setPosition({4, 1, 0});
    o.setEuler({c.rotationX, 0, 0});
    auto e = std::make_unique<ParticleEmitter>();
    // No steady rate, just one burst that exactly fills the limit, so all 200 particles exist
    // after a single frame. With zero speed they are still where they were born.
    e->rate = 0;
    e->burst = 200;
    e->maxParticles = 200;
    e->lifetime = 10;
    e->speed = 0;
    e->shapeSize = {2, 2};
    ParticleEmitter& p = o.addParticles(std::move(e));
    // Both values are changed after the emitter was added but before its first frame, so the burst
    // must use them.
    p.shapeScale = c.shapeScale;
    p.startSize = 0.15f;
    t.frames(1);
    ASSERT_EQ(p.count(), 200);
    // Collects the greatest distance from the emitter's place (4, 1) on each axis, to be compared
    // with the half extents.
    Vec2 reach{0, 0};
    for (const Particle& q : p.particles()) {
        Vec2 w = p.worldPosition(q);
        reach.x = std::max(reach.x, std::abs(w.x - 4));
        reach.y = std::max(reach.y, std::abs(w.y - 1));
        EXPECT_FLOAT_EQ(q.size, 0.15f);
    }
    EXPECT_LE(reach.x, c.halfExtent.x + 1e-5f);
    EXPECT_LE(reach.y, c.halfExtent.y + 1e-5f);
    // 200 births spread over the box: the widest comes near its edge.
    EXPECT_GT(reach.x, c.halfExtent.x * 0.9f);
    // Allows equality because one case has a height of 0, where a strict comparison could not
    // hold. If births are spread evenly, the chance that all 200 stay within nine tenths of the
    // extent is 0.9 to the power 200, below one in a billion.
    EXPECT_GE(reach.y, c.halfExtent.y * 0.9f);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParticleShapeScale,
                         ::testing::Values(ShapeCase{0, {0.5f, 0.25f, 3}, {0.5f, 0.25f}},
                                           ShapeCase{-90, {0.1f, 0, 0.1f}, {0.1f, 0.1f}},
                                           ShapeCase{-90, {0.25f, 1, 0}, {0.25f, 0}},
                                           ShapeCase{90, {1, 0, 0.5f}, {1, 0.5f}}));

// Added to its object directly and not through content, so it needs no registration and writes out
// className() itself.
class HitCounter : public Behaviour {
public:
    const char* className() const override { return "HitCounter"; }
    std::vector<std::string> hits;
    // Notes each report as the object's name and the number of points, such as "ground:3", which
    // lets the test check what was hit by the start of the text.
    void onParticleHit(Object& hit, const std::vector<Vec2>& points) override {
        hits.push_back(hit.name() + ":" + std::to_string(points.size()));
    }
};

TEST(ParticleEmitters, ReportHitsOnCollidersInTheirMask) {
    TestScene t;
    // The branch is centred at y -1.5, between the emitter at 0 and the ground centred at -3, so
    // falling particles come to the branch first.
    t.box("ground", {0, -3, 0}, {20, 2});
    Object& branch = t.box("branch", {0, -1.5f, 0}, {1, 0.2f});
    branch.setLayer(11);
    Object& o = t.scene.create("snow");
    o.setPosition({0, 0, 0});
    auto e = std::make_unique<ParticleEmitter>();
    e->rate = 20;
    e->lifetime = 5;
    e->speed = 0;
    e->gravity = {0, -9.8f};
    e->collide = true;
    // All bits are set except bit 11, the layer just given to the branch.
    e->collisionMask = ~(1u << 11);
    e->dieOnHit = true;
    o.addParticles(std::move(e));
    auto& counter = static_cast<HitCounter&>(o.addBehaviour(std::make_unique<HitCounter>()));
    // Two seconds are ample: under a gravity of 9.8 a fall of 3 units takes about 0.78 s.
    t.frames(120);
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(counter.hits.empty());
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with "ground:".
    for (auto& h : counter.hits) EXPECT_EQ(h.rfind("ground:", 0), 0u) << h << ": falls through layer 11";
}

}  // namespace
}  // namespace wl::test
