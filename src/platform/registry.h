#pragma once
// Behaviour classes by name (the name each class gives itself through WL_BEHAVIOUR), with the
// class-wide variables each declares in its Shared.
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "behaviour.h"

namespace wl {

class Scene;

class BehaviourRegistry {
public:
    using Factory = std::function<std::unique_ptr<Behaviour>()>;
    using ClassDescription = std::function<void(const Scene&, ClassDescriber&)>;
    // A class made by a factory of its own (tests hand their probes a log this way).
    void add(const std::string& className, Factory f) { factories_[className] = std::move(f); }
    template <class T> void add() {
        add(T::kClassName, [] { return std::make_unique<T>(); });
        if constexpr (requires { typename T::Shared; })
            classes_.push_back({T::kClassName, [](const Scene& s, ClassDescriber& d) { T::shared(s).describe(d); }});
    }
    // The class's factory, or null; it lives as long as the registry.
    const Factory* factory(const std::string& className) const;
    std::unique_ptr<Behaviour> make(const std::string& className) const;
    bool has(const std::string& className) const { return factories_.count(className) != 0; }
    // A scene's class-wide variables as the dump shows them: text variables (the hour, the
    // season) by their own name at the top, every other one under "classVariables" as "Class.name".
    nlohmann::json classVariables(const Scene& scene) const;

private:
    struct ClassVariables {
        std::string className;
        ClassDescription describe;
    };
    std::map<std::string, Factory> factories_;
    std::vector<ClassVariables> classes_;
};

}  // namespace wl
