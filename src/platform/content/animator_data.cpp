/*
 * Turns an animator's JSON definition into one AnimatorData and later checks its track paths
 * against the finished object tree. The reading order matters: states come first because the
 * initial state and the transitions refer to them by index, and parameters and triggers come
 * before the transitions that must name them. A fault goes through Place::fail, which does not
 * return, so the code after a check relies on what was checked. Track paths are left to a second
 * function because the children they name are not yet known while the animator is being read.
 */
#include "animator_data.h"

#include <algorithm>
#include <map>

#include "fields.h"
#include "part_readers.h"

namespace wl::content {

namespace {

AnimProperty animProperty(const std::string& s, const Place& p) {
    static const std::map<std::string, AnimProperty> names{
        {"position.x", AnimProperty::PosX}, {"position.y", AnimProperty::PosY}, {"position.z", AnimProperty::PosZ},
        {"rotation.z", AnimProperty::RotZ}, {"scale.x", AnimProperty::ScaleX}, {"scale.y", AnimProperty::ScaleY},
        {"opacity", AnimProperty::Opacity}, {"sprite", AnimProperty::Sprite}, {"active", AnimProperty::Active}};
    auto it = names.find(s);
    // Because fail throws, the iterator below is dereferenced just for a name found in the table.
    if (it == names.end()) p.fail("unknown animated property \"" + s + "\"");
    return it->second;
}

}  // namespace

std::shared_ptr<const AnimatorData> readAnimatorData(Resources& res, const BehaviourRegistry& registry, const json& j,
                                                     const Place& p) {
    onlyKeys(j, p, {"states", "initial", "parameters", "triggers", "transitions"});
    auto d = std::make_shared<AnimatorData>();
    Place ps = p / "states";
    // contains() has to be tested first: operator[] on a const json must not be given a missing
    // key.
    if (!j.contains("states") || !j["states"].is_object() || j["states"].empty()) ps.fail("an animator needs states");
    // The walk follows the json object's own order, which for nlohmann's default object type is
    // sorted by key, not the order written in the file. State indices follow from it: "walk"
    // written before "idle" still gives idle 0 and walk 1.
    for (auto& [name, cj] : j["states"].items()) {
        Place pc = ps / name;
        onlyKeys(cj, pc, {"length", "loop", "tracks", "events"});
        AnimClip clip;
        if (const json* v = member(cj, "length")) clip.length = number(*v, At{pc, "length"});
        if (const json* v = member(cj, "loop")) clip.loop = boolean(*v, At{pc, "loop"});
        // A missing list counts as an empty one. The conditional yields a temporary copy, kept
        // alive by the reference until the end of this state's pass, so no pointer into it may be
        // stored in the clip.
        const json& tracks = cj.contains("tracks") ? cj["tracks"] : json::array();
        if (!tracks.is_array()) (pc / "tracks").fail("expected a list of tracks");
        for (size_t i = 0; i < tracks.size(); ++i) {
            Place pt = (pc / "tracks")[i];
            const json& tj = tracks[i];
            onlyKeys(tj, pt, {"path", "property", "keys"});
            AnimTrack t;
            if (const json* v = member(tj, "path")) t.path = text(*v, At{pt, "path"});
            t.property = animProperty(text(tj.value("property", json()), pt / "property"), pt / "property");
            const json& keys = tj.contains("keys") ? tj["keys"] : json();
            if (!keys.is_array() || keys.empty()) (pt / "keys").fail("a track needs keys [[time, value], ...]");
            float last = -1;
            for (size_t k = 0; k < keys.size(); ++k) {
                Place pk = (pt / "keys")[k];
                if (!keys[k].is_array() || keys[k].size() != 2) pk.fail("expected [time, value]");
                AnimKey key;
                key.time = number(keys[k][0], pk[0]);
                // Equal times pass, so two keys may share one moment: 0, 0.5, 0.5 is accepted,
                // while 0, 0.5, 0.4 stops at the third key.
                if (key.time < last) pk.fail("keys must be in time order");
                last = key.time;
                // The property decides how the second element is read, which is why it is settled
                // before the keys. Apart from sprites, each property takes a number, "active"
                // included.
                if (t.property == AnimProperty::Sprite) key.sprite = spriteAt(res, keys[k][1], pk[1]);
                else key.value = number(keys[k][1], pk[1]);
                t.keys.push_back(key);
            }
            clip.tracks.push_back(std::move(t));
        }
        const json& events = cj.contains("events") ? cj["events"] : json::array();
        if (!events.is_array()) (pc / "events").fail("expected a list of events [[time, \"Class.Handler\"], ...]");
        for (size_t i = 0; i < events.size(); ++i) {
            Place pe = (pc / "events")[i];
            if (!events[i].is_array() || events[i].size() != 2) pe.fail("expected [time, \"Class.Handler\"]");
            AnimEvent e;
            e.time = number(events[i][0], pe[0]);
            if (e.time < 0) pe[0].fail("an event's time cannot be negative");
            // As with keys, equal times are allowed, so several handlers can be called at the same
            // moment.
            if (!clip.events.empty() && e.time < clip.events.back().time) pe.fail("events must be in time order");
            e.call = text(events[i][1], pe[1]);
            checkHandlerName(registry, e.call, pe[1]);
            clip.events.push_back(std::move(e));
        }
        // Name and clip are pushed together so that one index serves both lists; checkTrackPaths
        // relies on this to name the state of a faulty track.
        d->stateNames.push_back(name);
        d->states.push_back(std::move(clip));
    }
    // Without "initial" the first state in index order is taken, so adding a state whose name
    // sorts earlier can change where the animator starts. The list cannot be empty here, since
    // empty states were refused above.
    std::string initial = j.contains("initial") ? text(j["initial"], At{p, "initial"}) : d->stateNames.front();
    d->initial = d->stateIndex(initial);
    if (d->initial < 0) (p / "initial").fail("no state \"" + initial + "\"");
    if (j.contains("parameters")) {
        if (!j["parameters"].is_object()) (p / "parameters").fail("expected an object of parameters");
        for (auto& [name, v] : j["parameters"].items()) {
            Place pp = p / "parameters" / name;
            // Parameters are all held as floats: true becomes 1, false becomes 0, and anything
            // else is read as a number.
            d->parameters[name] = v.is_boolean() ? (v.get<bool>() ? 1.0f : 0.0f) : number(v, pp);
        }
    }
    if (j.contains("triggers")) {
        if (!j["triggers"].is_array()) (p / "triggers").fail("expected a list of trigger names");
        for (size_t i = 0; i < j["triggers"].size(); ++i) d->triggers.push_back(text(j["triggers"][i], (p / "triggers")[i]));
    }
    if (j.contains("transitions")) {
        const json& ts = j["transitions"];
        if (!ts.is_array()) (p / "transitions").fail("expected a list of transitions");
        for (size_t i = 0; i < ts.size(); ++i) {
            Place pt = (p / "transitions")[i];
            onlyKeys(ts[i], pt, {"from", "to", "trigger", "when", "atEnd"});
            AnimTransition t;
            std::string from = ts[i].contains("from") ? text(ts[i]["from"], At{pt, "from"}) : "any";
            std::string to = text(ts[i].value("to", json()), pt / "to");
            // A missing "from" means the same as "any", stored as -1. An unknown state also gives
            // a negative index, so the check below must compare the text too. The word is reserved
            // here: a state called "any" cannot be singled out as a source.
            t.from = from == "any" ? -1 : d->stateIndex(from);
            t.to = d->stateIndex(to);
            if (from != "any" && t.from < 0) (pt / "from").fail("no state \"" + from + "\"");
            if (t.to < 0) (pt / "to").fail("no state \"" + to + "\"");
            if (ts[i].contains("trigger")) {
                t.trigger = text(ts[i]["trigger"], At{pt, "trigger"});
                // Triggers must be listed up front, so a misspelt one stops the load at the
                // transition that uses it.
                if (std::find(d->triggers.begin(), d->triggers.end(), t.trigger) == d->triggers.end())
                    (pt / "trigger").fail("trigger \"" + t.trigger + "\" is not listed under triggers");
            }
            if (ts[i].contains("atEnd")) t.atEnd = boolean(ts[i]["atEnd"], At{pt, "atEnd"});
            if (ts[i].contains("when")) {
                const json& w = ts[i]["when"];
                if (!w.is_object()) (pt / "when").fail("expected {\"parameter\": value}");
                // Each entry becomes a condition of its own. For example {"awake": true, "speed":
                // {">": 0.5}} gives IsTrue on awake and Greater with value 0.5 on speed.
                for (auto& [name, v] : w.items()) {
                    Place pw = pt / "when" / name;
                    if (!d->parameters.count(name)) pw.fail("no parameter \"" + name + "\"");
                    AnimCondition c;
                    c.parameter = name;
                    if (v.is_boolean()) c.op = v.get<bool>() ? AnimCondition::IsTrue : AnimCondition::IsFalse;
                    else if (v.is_object() && v.contains(">")) { c.op = AnimCondition::Greater; c.value = number(v[">"], pw / ">"); }
                    else if (v.is_object() && v.contains("<")) { c.op = AnimCondition::Less; c.value = number(v["<"], pw / "<"); }
                    else pw.fail("expected true, false, {\">\": n} or {\"<\": n}");
                    t.conditions.push_back(c);
                }
            }
            d->transitions.push_back(std::move(t));
        }
    }
    return d;
}

// Call this once the owner's children are in b.outlines; before that, a correct path would be
// reported as missing.
void checkTrackPaths(const AnimatorData& data, const Build& b, PrefabIndex owner, const Place& p) {
    for (size_t s = 0; s < data.states.size(); ++s) {
        const std::string& state = data.stateNames[s];
        const std::vector<AnimTrack>& tracks = data.states[s].tracks;
        for (size_t i = 0; i < tracks.size(); ++i) {
            // An empty path means the owner itself and needs no lookup.
            if (tracks[i].path.empty() || walk(b.outlines, owner, tracks[i].path) >= 0) continue;
            (((p / "states") / state / "tracks")[i] / "path")
                .fail("no object at \"" + tracks[i].path + "\" below \"" + b.outlines[size_t(owner)].name + "\"");
        }
    }
}

}  // namespace wl::content
