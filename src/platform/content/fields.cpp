/*
 * Checks what behaviours and pointer bindings ask for against the content and records the results
 * in the prefab. For a behaviour, a temporary instance runs its describe() against a recorder,
 * which reads each declared field, child or resource and appends one value to the behaviour's
 * declared list. Bindings are taken in two steps: readBindings stores the event and the handler,
 * and resolveBindingTargets fills in the target objects later. Both recording and target resolving
 * look up paths in the outlines, so they must wait until the objects those paths may name are
 * there.
 */
#include "fields.h"

#include <set>
#include <type_traits>

#include "../registry.h"
#include "../resources.h"
#include "part_readers.h"

namespace wl::content {

namespace {

// The recorder assigns into the behaviour it describes only what a later declaration of the same
// describe() may read (a template that a template child is declared against); objects exist only
// in clones, so what is kept for them is their number.
class DeclarationRecorder : public Describer {
public:
    // The fields and the two places are held by reference, so the pending entry and the JSON
    // behind it must outlive the recorder. The output list must not move either while describe()
    // runs.
    DeclarationRecorder(Build& b, const PendingBehaviour& pending, std::string className, std::vector<DeclaredValue>& out)
        : b_(b), self_(pending.object), class_(std::move(className)), fields_(*pending.fields), p_(pending.fieldsAt),
          owner_(pending.owner), out_(out) {}

    void sound(const char* name, Sound& v) override {
        v.clip = b_.load.res.clip(std::string("audio/") + name);
        // The failure is reported at the behaviour, not at a field, because the name comes from
        // the class and not from the content.
        if (!v.clip) owner_.fail(class_ + " plays the sound \"" + name + "\": " + b_.load.res.error());
        out_.push_back({v.clip});
    }

    // Every field the content gives is one the behaviour declares.
    void finish() {
        for (auto& [k, v] : fields_.items())
            if (!used_.count(k)) (p_ / k).fail("unknown field \"" + k + "\"");
    }

protected:
    bool fieldOf(const char* name, FieldRef v, ObjectNeeds needs, bool optional) override {
        const json* j = take(name, optional);
        if (!j) {
            // An absent optional field still takes a slot, so the recorded list keeps one entry
            // for each declaration, in the order describe() makes them.
            out_.push_back({DeclaredValue::Absent{}});
            return false;
        }
        // The type of the behaviour's variable picks the read() overload. The result tells
        // describe() whether the variable now holds a value: true for plain values and resources,
        // false for object references.
        return std::visit([&](auto* to) { return read(name, *j, needs, *to); }, v);
    }

    // An empty path means the behaviour's own object. The result is null even on success, since
    // just the object's number is known here, so a describe() must not dereference it.
    Object* childOf(std::string_view path, std::optional<Needs> part) override {
        PrefabIndex o = path.empty() ? self_ : walk(b_.outlines, self_, path);
        const std::string& owner = b_.outlines[size_t(self_)].name;
        if (o < 0) owner_.fail(class_ + " needs a child \"" + std::string(path) + "\" of \"" + owner + "\"");
        if (part && !b_.outlines[size_t(o)].carries(*part))
            owner_.fail(class_ + " needs " + partName(*part) + " on " +
                        (path.empty() ? "its own object" : "its child \"" + std::string(path) + "\""));
        out_.push_back({DeclaredValue::ObjectAt{o}});
        return nullptr;
    }

    void resourceOf(const char* name, ResourceRef v) override {
        Resources& res = b_.load.res;
        std::visit([&](auto** to) {
            using T = std::remove_cv_t<std::remove_pointer_t<std::remove_pointer_t<decltype(to)>>>;
            if constexpr (std::is_same_v<T, Template>) {
                *to = res.findTemplate(name);
                if (!*to) owner_.fail(class_ + " needs the template \"" + name + "\": no template \"" + name + "\"");
            } else if constexpr (std::is_same_v<T, SpriteAsset>) {
                *to = res.sprite(name);
                if (!*to) owner_.fail(class_ + " needs a sprite: " + res.error());
            } else {
                *to = res.clip(name);
                if (!*to) owner_.fail(class_ + " needs a sound: " + res.error());
            }
            out_.push_back({*to});
        }, v);
    }

    bool clonedChildOf(const Template* of, std::string_view path, ObjectNeeds needs) override {
        // A null template means that describe() reached for the child before declaring the
        // template it belongs to; the order of declarations matters.
        if (!of) owner_.fail(class_ + " reaches \"" + std::string(path) + "\" in a template it has not named before");
        // The check is queued because the template may not be built yet, so its outline cannot be
        // relied on here. The Absent entry below keeps the child's slot in the list.
        b_.load.clonedChildChecks.push_back({of, std::string(path), needs, class_, owner_});
        out_.push_back({DeclaredValue::Absent{}});
        return true;
    }

private:
    // The reference itself is left untouched and the object's number is recorded instead, hence
    // the false result. The path is resolved from the behaviour's own object before its needs are
    // checked.
    bool read(const char* name, const json& j, const ObjectNeeds& needs, ObjectRef&) {
        PrefabIndex o = b_.resolve(self_, text(j, At{p_, name}), p_ / name);
        std::string missing = lacking(b_.outlines[size_t(o)], needs);
        if (!missing.empty()) (p_ / name).fail("\"" + j.get<std::string>() + "\" does not carry " + missing);
        out_.push_back({DeclaredValue::ObjectAt{o}});
        return false;
    }
    bool read(const char* name, const json& j, const ObjectNeeds&, const Template*& v) {
        std::string t = text(j, At{p_, name});
        v = b_.load.res.findTemplate(t);
        if (!v) (p_ / name).fail("no template \"" + t + "\"");
        return keep(v);
    }
    bool read(const char* name, const json& j, const ObjectNeeds&, const SpriteAsset*& v) {
        // The assignment inside the call sets the probe's variable and hands the same value to the
        // record, so the two agree.
        return keep(v = spriteAt(b_.load.res, j, p_ / name));
    }
    bool read(const char* name, const json& j, const ObjectNeeds&, const AudioClip*& v) {
        return keep(v = clipAt(b_.load.res, j, p_ / name));
    }
    bool read(const char* name, const json& j, const ObjectNeeds&, Color& v) { return keep(v = color(j, p_ / name)); }
    bool read(const char* name, const json& j, const ObjectNeeds&, float& v) { return keep(v = number(j, At{p_, name})); }
    bool read(const char* name, const json& j, const ObjectNeeds&, int& v) { return keep(v = wholeNumber(j, At{p_, name})); }
    bool read(const char* name, const json& j, const ObjectNeeds&, bool& v) { return keep(v = boolean(j, At{p_, name})); }
    bool read(const char* name, const json& j, const ObjectNeeds&, std::string& v) { return keep(v = text(j, At{p_, name})); }
    template <class T> bool keep(const T& v) {
        out_.push_back({v});
        return true;
    }

    // The field's value, or null for an absent optional field; an absent required one stops the load.
    const json* take(const char* name, bool optional) {
        auto it = fields_.find(name);
        if (it == fields_.end()) {
            if (optional) return nullptr;
            p_.fail(class_ + " needs the field \"" + name + "\"");
        }
        // Marked just when present, so finish() can tell the fields that were asked for from those
        // nobody declared.
        used_.insert(name);
        return &*it;
    }

    Build& b_;
    PrefabIndex self_;
    std::string class_;
    const json& fields_;
    const Place& p_;
    const Place& owner_;
    std::vector<DeclaredValue>& out_;
    std::set<std::string> used_;
};

}  // namespace

// The probe lives for this call alone; what remains of it is the list in into.declared. It needs
// the outlines in place, as describe() may look up children and object fields.
void recordDeclarations(Build& b, const PendingBehaviour& pending) {
    PrefabBehaviour& into = b.prefab.objects[pending.entry].behaviours[pending.behaviour];
    std::unique_ptr<Behaviour> probe = (*into.make)();
    DeclarationRecorder recorder(b, pending, probe->className(), into.declared);
    probe->describe(recorder);
    recorder.finish();
}

void checkHandlerName(const BehaviourRegistry& registry, const std::string& call, const Place& p) {
    // The split is at the first dot: "Door.open" gives class "Door" and handler "open", while
    // "Door.open.wide" would look for a handler "open.wide".
    size_t dot = call.find('.');
    if (dot == std::string::npos) p.fail("expected \"Class.Handler\", found \"" + call + "\"");
    std::string cls = call.substr(0, dot), handler = call.substr(dot + 1);
    // Handlers are looked up on an instance, so one is made for the question and dropped on
    // return.
    auto probe = registry.make(cls);
    if (!probe) p.fail("no behaviour class \"" + cls + "\"");
    if (!probe->handler(handler)) p.fail("\"" + cls + "\" has no pointer handler \"" + handler + "\"");
}

// `object` is the number in the outlines from which a target path starts, while `entry` is the
// position in prefab.objects where the binding is stored; the two are not interchangeable.
void readBindings(Build& b, PrefabIndex object, size_t entry, const json& list, const Place& p) {
    if (!list.is_array()) p.fail("expected a list of bindings");
    for (size_t i = 0; i < list.size(); ++i) {
        Place pi = p[i];
        const json& bj = list[i];
        onlyKeys(bj, pi, {"on", "call", "target", "seconds"});
        std::string on = text(bj.value("on", json()), pi / "on");
        PrefabBinding bnd;
        if (on == "press") bnd.event = PointerEvent::Press;
        else if (on == "release") bnd.event = PointerEvent::Release;
        else if (on == "tap") bnd.event = PointerEvent::Tap;
        else if (on == "hold") bnd.event = PointerEvent::Hold;
        else (pi / "on").fail("expected \"press\", \"release\", \"tap\" or \"hold\", found \"" + on + "\"");
        if (bnd.event == PointerEvent::Hold) {
            if (!bj.contains("seconds")) (pi / "seconds").fail("a hold needs its seconds");
            bnd.holdSeconds = number(bj["seconds"], At{pi, "seconds"});
        }
        bnd.call = text(bj.value("call", json()), pi / "call");
        // Must come before the split below: it guarantees a dot. Without one, npos + 1 would wrap
        // to 0 and the whole text would pass as the handler.
        checkHandlerName(b.load.registry, bnd.call, pi / "call");
        bnd.className = bnd.call.substr(0, bnd.call.find('.'));
        bnd.handler = bnd.call.substr(bnd.call.find('.') + 1);
        std::vector<PrefabBinding>& into = b.prefab.objects[entry].bindings;
        into.push_back(std::move(bnd));
        // The binding is remembered by its indices, not by address, because the vectors may still
        // grow and move. The pointer to the target leads into `list`, so that JSON must stay alive
        // until resolveBindingTargets has run.
        if (const json* target = member(bj, "target")) b.bindings.push_back({object, entry, into.size() - 1, target, pi});
    }
}

void resolveBindingTargets(Build& b) {
    for (const PendingBinding& pb : b.bindings) {
        // A relative target starts at the object that carries the binding, so ".." names its
        // parent.
        PrefabIndex target = b.resolve(pb.object, text(*pb.target, At{pb.place, "target"}), pb.place / "target");
        b.prefab.objects[pb.entry].bindings[pb.binding].target = target;
    }
}

}  // namespace wl::content
