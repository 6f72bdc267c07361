// Parameters and parameter sets: definitions with their property sets, and values.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/object.h"
#include "host/property_set.h"
#include "ofx/core.h"

namespace corvane::host {

// How a parameter type keeps its value: none (groups, pages, push buttons), doubles, ints or
// one text.
enum class Storage { none, doubles, ints, text };

// Storage and component count of a parameter type such as "OfxParamTypeDouble"; false when the
// type is unknown.
bool storageOf(const std::string& type, Storage& storage, int& components);

// One parameter: its type, name, property set and current value. Values are constant over time
// (no keyframes). Not thread-safe for writing.
class Param : public Object {
public:
    static constexpr Kind kind = Kind::param;

    // A definition of a known `type`, with the properties a host declares for that type.
    Param(Host& owner, std::string type, std::string name);

    OfxParamHandle handle() noexcept { return handleOf<OfxParamHandle>(*this); }
    static Param* from(OfxParamHandle h) noexcept { return resolve<Param>(h); }

    const std::string& type() const noexcept { return type_; }
    const std::string& name() const noexcept { return name_; }
    Storage storage() const noexcept { return storage_; }
    int components() const noexcept { return components_; }
    PropertySet& properties() noexcept { return properties_; }
    const PropertySet& properties() const noexcept { return properties_; }

    // The value, sized by `components()`; only the vector of the parameter's storage is used.
    std::vector<double> doubles;
    std::vector<int> ints;
    std::string text;

    // Sets the value from "OfxParamPropDefault" (kept when the property is absent or of another
    // type).
    void resetToDefault();

private:
    std::string type_;
    std::string name_;
    Storage storage_ = Storage::none;
    int components_ = 0;
    PropertySet properties_;
};

// The parameters of one descriptor or instance, in definition order, and the set's own
// property set.
class ParamSet : public Object {
public:
    static constexpr Kind kind = Kind::paramSet;

    explicit ParamSet(Host& owner);

    OfxParamSetHandle handle() noexcept { return handleOf<OfxParamSetHandle>(*this); }
    static ParamSet* from(OfxParamSetHandle h) noexcept { return resolve<ParamSet>(h); }

    PropertySet& properties() noexcept { return properties_; }

    // Defines a parameter: 6 when the name is taken, 3 when the type is unknown.
    OfxStatus define(const std::string& type, const std::string& name, Param*& param);
    // The parameter called `name`, or null.
    Param* find(const std::string& name) const;
    // As find, but throws std::out_of_range when absent.
    Param& at(const std::string& name) const;
    const std::vector<std::unique_ptr<Param>>& params() const noexcept { return params_; }

    // Copies every definition of `definitions` with its properties, each value at its default:
    // what a host does when it creates an instance.
    void instantiate(const ParamSet& definitions);

    // Depth of paramEditBegin brackets.
    int editDepth = 0;

private:
    PropertySet properties_;
    std::vector<std::unique_ptr<Param>> params_;
};

} // namespace corvane::host
