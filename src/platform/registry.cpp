/*
 * Looks up behaviour factories by class name and gathers class-wide variables into one JSON
 * object. Each registered description runs against its own lister, but all the listers write into
 * the same two objects, joined at the end.
 */
#include "registry.h"

#include "object.h"

namespace wl {

using nlohmann::json;

namespace {
// Writes the current value of every class-wide variable of one class into the dump's JSON.
class ClassVariableLister : public ClassDescriber {
public:
    ClassVariableLister(json& top, json& others, std::string className)
        : top_(top), others_(others), class_(std::move(className)) {}
    // The key carries no class name, so if two classes share a text name, the one registered later
    // wins.
    void sharedText(const char* name, std::string_view text) override { top_[name] = text; }
    void shared(const char* name, bool v) override { other(name) = v; }
    void shared(const char* name, int v) override { other(name) = v; }
    void shared(const char* name, float v) override { other(name) = v; }
    void shared(const char* name, Rect v) override { other(name) = json::array({v.x, v.y, v.width, v.height}); }
    void shared(const char* name, const ObjectRef& v) override {
        Object* o = v.get();
        // A reference that finds no object still gets its key, with null.
        other(name) = o ? json(o->serial()) : json(nullptr);
    }

private:
    json& other(const char* name) { return others_[class_ + "." + name]; }
    json& top_;
    json& others_;
    std::string class_;
};
}  // namespace

json BehaviourRegistry::classVariables(const Scene& scene) const {
    json top = json::object(), others = json::object();
    for (auto& c : classes_) {
        ClassVariableLister list(top, others, c.className);
        c.describe(scene, list);
    }
    if (!others.empty()) top["classVariables"] = std::move(others);
    return top;
}

// Points into a map node, so adding other classes leaves it valid; adding the same name again
// replaces the factory it points to.
const BehaviourRegistry::Factory* BehaviourRegistry::factory(const std::string& className) const {
    auto it = factories_.find(className);
    return it == factories_.end() ? nullptr : &it->second;
}

std::unique_ptr<Behaviour> BehaviourRegistry::make(const std::string& className) const {
    const Factory* f = factory(className);
    // An unknown name gives null.
    return f ? (*f)() : nullptr;
}

}  // namespace wl
