/*
 * Turns JSON object definitions into a prefab's flat list of entries, depth first, with a parent
 * before its children so that a copy finds the parent already made. Two lists grow side by side in
 * the Build: prefab.objects gets one entry per definition, while outlines gets one per object a
 * clone will make, so a placed template adds one entry but as many outlines as it has objects.
 * Object numbers therefore index outlines, not prefab.objects. Behaviours' fields and bindings'
 * targets may refer to objects read later, so they wait for finishBuild.
 */
#include "prefab_build.h"

#include "../registry.h"
#include "../resources.h"
#include "animator_data.h"
#include "fields.h"
#include "part_readers.h"

namespace wl::content {

namespace {

// The placement keys an object (or a placed template) may give, each only where it is given.
void readPlacement(PrefabObject& o, const json& j, const Place& p) {
    // A setting left empty here is skipped by Scene::Copy::place, so a placed template without a
    // scale keeps the scale its own root was made with.
    if (const json* v = member(j, "position")) o.position = vec3(*v, p / "position", 0);
    if (const json* r = member(j, "rotation"))
        o.euler = r->is_number() ? Vec3{0, 0, number(*r, p / "rotation")} : vec3(*r, p / "rotation", 0);
    if (const json* s = member(j, "scale")) {
        if (s->is_number()) {
            // One number scales x and y and leaves z at 1: 2 gives (2, 2, 1).
            float k = number(*s, p / "scale");
            o.scale = Vec3{k, k, 1};
        } else {
            o.scale = vec3(*s, p / "scale", 1);
        }
    }
    if (const json* v = member(j, "active")) o.active = boolean(*v, At{p, "active"});
}

// Takes the next number for an entry whose clone makes `count` objects.
PrefabIndex addEntry(Build& b, PrefabObject entry, int count) {
    PrefabIndex number = b.prefab.made;
    b.prefab.objects.push_back(std::move(entry));
    b.prefab.numbers.push_back(number);
    // With a root (number 0) and then a placed template of three objects (1 to 3), made is 4, so
    // the next object gets number 4 although its entry sits at index 2.
    b.prefab.made += count;
    return number;
}

// Records the child in its parent's outline, which must already have been added; a top-level
// object has parent -1 and nothing to join.
void adopt(Build& b, PrefabIndex parent, PrefabIndex child) {
    if (parent >= 0) b.outlines[size_t(parent)].children.push_back(child);
}

PrefabIndex readPlacedTemplate(Build& b, const json& j, const Place& p, PrefabIndex parent) {
    // A placed copy of a template; only its placement, name and active flag may differ.
    std::string name = text(j["template"], At{p, "template"});
    const Template* t = b.load.res.findTemplate(name);
    if (!t) (p / "template").fail("no template \"" + name + "\"");
    // readObject has already let through every key an ordinary object may have, so one such as
    // "sprite" is refused here.
    for (auto& [k, v] : j.items())
        if (k != "template" && k != "name" && k != "position" && k != "rotation" && k != "scale" && k != "active" &&
            k != "comment")
            (p / k).fail("a placed template may only set name, position, rotation, scale and active");
    const std::vector<ObjectOutline>& inner = b.load.built(*t, p / "template");

    PrefabObject entry;
    entry.placed = t;
    entry.parent = parent;
    entry.name = member(j, "name") ? text(j["name"], At{p, "name"}) : t->name;
    entry.position = t->position;  // where the template puts its root, unless the placement says
    readPlacement(entry, j, p);
    PrefabIndex number = addEntry(b, std::move(entry), int(inner.size()));
    // Its objects, as a clone of it makes them, numbered on from here.
    for (const ObjectOutline& o : inner) {
        ObjectOutline copy = o;
        // The template's own numbers start at 0: placed at number 4, its object with parent 0 gets
        // parent 4, and its root, with parent -1, hangs under the placement's parent.
        copy.parent = o.parent < 0 ? parent : o.parent + number;
        for (PrefabIndex& c : copy.children) c += number;
        b.outlines.push_back(std::move(copy));
    }
    // The copied outline still has the template's root name. The entry was moved away above, so
    // the placement's name is read back from the list, where it is still last.
    b.outlines[size_t(number)].name = b.prefab.objects.back().name;
    adopt(b, parent, number);
    return number;
}

}  // namespace

PrefabIndex readObject(Build& b, const json& j, const Place& p, PrefabIndex parent) {
    onlyKeys(j, p, {"name", "template", "tag", "layer", "active", "position", "rotation", "scale", "sprite", "collider",
                    "body", "audio", "animator", "particles", "behaviours", "bindings", "children", "comment",
                    "upright", "ownLight"});
    if (j.contains("template")) return readPlacedTemplate(b, j, p, parent);
    if (!j.contains("name")) p.fail("every object needs a name");

    PrefabObject entry;
    ObjectOutline outline;
    entry.parent = parent;
    entry.name = text(j["name"], At{p, "name"});
    outline.name = entry.name;
    outline.parent = parent;
    if (const json* v = member(j, "tag")) entry.tag = text(*v, At{p, "tag"});
    if (const json* v = member(j, "layer")) entry.layer = layerAt(*v, p / "layer");
    readPlacement(entry, j, p);
    if (const json* v = member(j, "upright")) entry.upright = boolean(*v, At{p, "upright"});
    if (const json* v = member(j, "ownLight")) entry.ownLight = boolean(*v, At{p, "ownLight"});
    Resources& res = b.load.res;
    if (const json* v = member(j, "sprite")) entry.sprite = readSprite(res, *v, p / "sprite");
    if (const json* v = member(j, "collider")) entry.collider = readCollider(*v, p / "collider");
    if (const json* v = member(j, "body")) entry.body = readBody(*v, p / "body");
    if (const json* v = member(j, "audio")) entry.audio = readAudio(res, *v, p / "audio");
    if (const json* v = member(j, "animator")) entry.animator = readAnimatorData(res, b.load.registry, *v, p / "animator");
    if (const json* v = member(j, "particles")) entry.particles = readParticles(res, *v, p / "particles");
    // The outline notes which parts exist while entry still holds them; entry is moved into the
    // prefab further down.
    outline.parts[int(PartKind::Sprite)] = entry.sprite.has_value();
    outline.parts[int(PartKind::Animator)] = entry.animator != nullptr;
    outline.parts[int(PartKind::Audio)] = entry.audio.has_value();
    outline.parts[int(PartKind::Particles)] = entry.particles.has_value();
    outline.parts[int(PartKind::Collider)] = entry.collider.has_value();
    outline.parts[int(PartKind::Body)] = entry.body.has_value();

    // Both are taken before addEntry, which will use these same values, because the queued
    // behaviours need them; nothing in between adds an object.
    PrefabIndex number = b.prefab.made;
    size_t at = b.prefab.objects.size();
    if (j.contains("behaviours")) {
        const json& list = j["behaviours"];
        if (!list.is_array()) (p / "behaviours").fail("expected a list of behaviours");
        for (size_t i = 0; i < list.size(); ++i) {
            Place pi = (p / "behaviours")[i];
            onlyKeys(list[i], pi, {"class", "fields", "enabled"});
            std::string cls = text(list[i].value("class", json()), pi / "class");
            PrefabBehaviour beh;
            beh.make = b.load.registry.factory(cls);
            // Checked here because makeObject calls the factory without testing it.
            if (!beh.make) (pi / "class").fail("no behaviour class \"" + cls + "\"");
            if (const json* v = member(list[i], "enabled")) beh.enabled = boolean(*v, At{pi, "enabled"});
            static const json noFields = json::object();
            const json& fields = list[i].contains("fields") ? list[i]["fields"] : noFields;
            if (!fields.is_object()) (pi / "fields").fail("expected an object of fields");
            b.behaviours.push_back({number, at, entry.behaviours.size(), &fields, pi / "fields", pi});
            entry.behaviours.push_back(std::move(beh));
            outline.classes.push_back(cls);
        }
    }
    const json* bindings = member(j, "bindings");
    // From here on the entry is reached as b.prefab.objects[at]: reading children grows that
    // vector, which can move its elements and would leave a held reference dangling.
    addEntry(b, std::move(entry), 1);
    b.outlines.push_back(std::move(outline));
    adopt(b, parent, number);
    // Parents are added before their children, so this keeps the first top-level object.
    if (b.root < 0) b.root = number;
    if (bindings) readBindings(b, number, at, *bindings, p / "bindings");
    if (j.contains("children")) {
        const json& list = j["children"];
        if (!list.is_array()) (p / "children").fail("expected a list of objects");
        for (size_t i = 0; i < list.size(); ++i) readObject(b, list[i], (p / "children")[i], number);
    }
    // Its clips' tracks may name any of its children, now all read.
    if (const auto& data = b.prefab.objects[at].animator) checkTrackPaths(*data, b, number, p / "animator");
    return number;
}

void finishBuild(Build& b) {
    for (const PendingBehaviour& pending : b.behaviours) recordDeclarations(b, pending);
    resolveBindingTargets(b);
}

void buildTemplatePrefab(Load& load, Template& t, const json& def) {
    Place p{t.file, ""};
    if (!def.is_object()) p.fail("a template is one object");
    if (const json* v = member(def, "position")) t.position = vec3(*v, p / "position", 0);
    if (const json* r = member(def, "rotation"))
        t.euler = r->is_number() ? Vec3{0, 0, number(*r, p / "rotation")} : vec3(*r, p / "rotation", 0);
    Build b(load, t.file, true);
    // Read with parent -1, the definition's own object comes first and gets number 0; copyTemplate
    // relies on this when it takes the first object made as the root.
    readObject(b, def, p, -1);
    finishBuild(b);
    // Moved out only after finishBuild, which still works on both lists through the Build.
    t.prefab = std::move(b.prefab);
    t.outline = std::move(b.outlines);
}

}  // namespace wl::content
