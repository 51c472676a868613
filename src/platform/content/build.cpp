/*
 * Finds objects by path in the outlines, tells what an object lacks, and builds templates on
 * demand. Load::built builds a template the first time its outline is asked for, so a template
 * placed inside another is finished before the outer one goes on. Build::resolve puts the rules
 * for scene and template paths on top of the plain walk. Checks on children of clones wait in the
 * Load and must run after the templates are built, because they read the finished outlines.
 */
#include "build.h"

#include <algorithm>

#include "prefab_build.h"

namespace wl::content {

const char* partName(PartKind part) {
    // Indexed by the value of PartKind, so the order must match the enum and a new kind needs its
    // name at the same position.
    static const char* names[] = {"a sprite", "an animator", "an audio source", "particles", "a collider", "a body"};
    return names[int(part)];
}

// Reports one lack at a time, the part before the behaviour; an empty result means the needs are
// met.
std::string lacking(const ObjectOutline& o, const ObjectNeeds& needs) {
    if (needs.part && !o.carries(*needs.part)) return partName(*needs.part);
    if (needs.behaviour && std::find(o.classes.begin(), o.classes.end(), needs.behaviour) == o.classes.end())
        return std::string("the behaviour ") + needs.behaviour;
    return "";
}

// Goes one name at a time from `from`: "arm/../leg" enters arm, returns to its parent, then enters
// leg. Stepping above a top-level object gives -1, which ends the loop just as a missing child
// does.
PrefabIndex walk(const std::vector<ObjectOutline>& outlines, PrefabIndex from, std::string_view path) {
    PrefabIndex at = from;
    while (!path.empty() && at >= 0) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped like ".", so "arm//hand" and "arm/hand/" both lead to the hand.
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            at = outlines[size_t(at)].parent;
            continue;
        }
        PrefabIndex next = -1;
        for (PrefabIndex c : outlines[size_t(at)].children)
            if (outlines[size_t(c)].name == part) {
                // Among children of the same name the first one wins, so their order in the
                // outline matters.
                next = c;
                break;
            }
        at = next;
    }
    return at;
}

PrefabIndex Build::resolve(PrefabIndex from, const std::string& path, const Place& p) const {
    if (path.empty()) p.fail("an empty object path");
    if (path[0] == '/') {
        if (inTemplate) p.fail("a template cannot refer to the scene's object \"" + path + "\"");
        std::string_view rest = std::string_view(path).substr(1);
        std::string_view first = rest.substr(0, rest.find('/'));
        // "/Main Camera/popup" splits into the top-level name "Main Camera" and the tail "popup";
        // without a second slash the tail is empty and the top-level object is the result.
        std::string_view tail = rest.find('/') == std::string_view::npos ? std::string_view{} : rest.substr(rest.find('/') + 1);
        PrefabIndex found = -1;
        for (size_t i = 0; i < outlines.size() && found < 0; ++i)
            if (outlines[i].parent < 0 && outlines[i].name == first) found = PrefabIndex(i);
        if (found >= 0 && !tail.empty()) found = walk(outlines, found, tail);
        if (found < 0) p.fail("no object at \"" + path + "\"");
        return found;
    }
    PrefabIndex found = walk(outlines, from, path);
    if (found < 0) p.fail("no object at \"" + path + "\" (relative to \"" + outlines[size_t(from)].name + "\")");
    if (inTemplate) {
        // Within the tree being read: its root or one of its descendants.
        PrefabIndex up = found;
        while (up >= 0 && up != root) up = outlines[size_t(up)].parent;
        if (up != root) p.fail("\"" + path + "\" leaves the template");
    }
    return found;
}

const std::vector<ObjectOutline>& Load::built(const Template& t, const Place& placedAt) {
    auto it = sources.find(&t);
    if (it == sources.end()) return t.outline;  // built by an earlier load
    // Building may come back into this function for other templates; the reference stays valid
    // because a std::map does not move its entries.
    Source& source = it->second;
    if (!source.built) {
        // `building` is the stack of templates now under way. If A places B and B places A, it
        // holds A and B when A is asked for again, and the message reads "A -> B -> A".
        if (auto at = std::find(building.begin(), building.end(), &t); at != building.end()) {
            std::string cycle;
            for (auto i = at; i != building.end(); ++i) cycle += (*i)->name + " -> ";
            placedAt.fail("templates place each other without end: " + cycle + t.name);
        }
        building.push_back(&t);
        buildTemplatePrefab(*this, *source.into, source.def);
        building.pop_back();
        source.built = true;
    }
    return t.outline;
}

void Load::runClonedChildChecks() {
    for (const ClonedChildCheck& c : clonedChildChecks) {
        const std::vector<ObjectOutline>& outline = c.of->outline;
        std::string what = "the template \"" + c.of->name + "\" (" + c.of->file + ")";
        if (!c.path.empty()) what = "the child \"" + c.path + "\" of " + what;
        // Down the template's outline from its root, one name at a time, to say which is missing.
        PrefabIndex at = 0;
        std::string_view rest = c.path, above;
        while (!rest.empty()) {
            size_t slash = rest.find('/');
            std::string_view name = rest.substr(0, slash);
            rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
            PrefabIndex next = walk(outline, at, name);
            if (next < 0) {
                // For "arm/hand" where the arm exists without a hand, the message says that "arm"
                // has no child "hand"; a missing arm is blamed on the template.
                std::string holder = above.empty() ? "the template" : "\"" + std::string(above) + "\"";
                c.owner.fail(c.className + " needs " + what + ": " + holder + " has no child \"" + std::string(name) + "\"");
            }
            at = next;
            above = name;
        }
        std::string lacks = lacking(outline[size_t(at)], c.needs);
        if (!lacks.empty()) c.owner.fail(c.className + " needs " + lacks + " on " + what);
    }
}

}  // namespace wl::content
