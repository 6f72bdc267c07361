/*
 * Turns a parameter type name into storage, default properties and a value. One table of types
 * drives this: storageOf reads it, and the Param constructor uses the answer to declare properties
 * and size the value. A ParamSet owns its parameters; define adds one by type and name, and
 * instantiate rebuilds another set's definitions under this set's owner. The value and the default
 * property are separate, and a changed default reaches the value through resetToDefault.
 */
#include "host/param_set.h"

#include <cfloat>
#include <climits>
#include <stdexcept>

namespace corvane::host {

namespace {

struct TypeRow {
    const char* type;
    Storage storage;
    int components;
};

// Type names must match exactly. A row's component count sets the length of the numeric value and
// of its default, so RGBA gets four doubles; a new type needs a row here before define accepts it.
constexpr TypeRow types[] = {
    {"OfxParamTypeDouble", Storage::doubles, 1},   {"OfxParamTypeDouble2D", Storage::doubles, 2},
    {"OfxParamTypeDouble3D", Storage::doubles, 3}, {"OfxParamTypeRGB", Storage::doubles, 3},
    {"OfxParamTypeRGBA", Storage::doubles, 4},     {"OfxParamTypeInteger", Storage::ints, 1},
    {"OfxParamTypeInteger2D", Storage::ints, 2},   {"OfxParamTypeInteger3D", Storage::ints, 3},
    {"OfxParamTypeBoolean", Storage::ints, 1},     {"OfxParamTypeChoice", Storage::ints, 1},
    {"OfxParamTypeString", Storage::text, 1},      {"OfxParamTypeCustom", Storage::text, 1},
    {"OfxParamTypePushButton", Storage::none, 0},  {"OfxParamTypeGroup", Storage::none, 0},
    {"OfxParamTypePage", Storage::none, 0},
};

// The properties a host gives every new definition before the plug-in sets any.
void declareDefaults(PropertySet& p, const std::string& type, const std::string& name,
                     Storage storage, int components) {
    p.declare("OfxPropType", "OfxTypeParameter");
    p.declare("OfxPropName", name.c_str());
    p.declare("OfxParamPropType", type.c_str());
    p.declare("OfxPropLabel", name.c_str());
    p.declare("OfxParamPropScriptName", name.c_str());
    p.declare("OfxParamPropHint", "");
    p.declare("OfxParamPropParent", "");
    p.declare("OfxParamPropSecret", 0);
    p.declare("OfxParamPropEnabled", 1);
    p.declare("OfxParamPropCanUndo", 1);
    // One entry per component: Double2D starts with a default of {0, 0}, and a single-component
    // type with a list of one.
    const auto n = static_cast<std::size_t>(components);
    if (storage == Storage::doubles) {
        p.declare("OfxParamPropDefault", PropertySet::Value{std::vector<double>(n, 0.0)});
        p.declare("OfxParamPropMin", PropertySet::Value{std::vector<double>(n, -DBL_MAX)});
        p.declare("OfxParamPropMax", PropertySet::Value{std::vector<double>(n, DBL_MAX)});
        p.declare("OfxParamPropDisplayMin", PropertySet::Value{std::vector<double>(n, -DBL_MAX)});
        p.declare("OfxParamPropDisplayMax", PropertySet::Value{std::vector<double>(n, DBL_MAX)});
        p.declare("OfxParamPropIncrement", 1.0);
        p.declare("OfxParamPropDigits", 2);
        p.declare("OfxParamPropDoubleType", "OfxParamDoubleTypePlain");
    } else if (storage == Storage::ints) {
        p.declare("OfxParamPropDefault", PropertySet::Value{std::vector<int>(n, 0)});
        if (type == "OfxParamTypeChoice")
            p.declare("OfxParamPropChoiceOption", PropertySet::Value{std::vector<std::string>{}});
        // Boolean and choice parameters also store ints but fail this prefix test, so they get no
        // range properties.
        if (type.rfind("OfxParamTypeInteger", 0) == 0) {
            p.declare("OfxParamPropMin", PropertySet::Value{std::vector<int>(n, INT_MIN)});
            p.declare("OfxParamPropMax", PropertySet::Value{std::vector<int>(n, INT_MAX)});
            p.declare("OfxParamPropDisplayMin", PropertySet::Value{std::vector<int>(n, INT_MIN)});
            p.declare("OfxParamPropDisplayMax", PropertySet::Value{std::vector<int>(n, INT_MAX)});
        }
    } else if (storage == Storage::text) {
        p.declare("OfxParamPropDefault", "");
        if (type == "OfxParamTypeString")
            p.declare("OfxParamPropStringMode", "OfxParamStringIsSingleLine");
    }
    if (storage != Storage::none) {
        // Prefix tests cover whole families: OfxParamTypeRGB also matches RGBA, and
        // OfxParamTypeDouble its 2D and 3D forms. Boolean, choice, string and custom parameters
        // start out as not animating.
        const bool numeric = type.rfind("OfxParamTypeDouble", 0) == 0 ||
                             type.rfind("OfxParamTypeInteger", 0) == 0 ||
                             type.rfind("OfxParamTypeRGB", 0) == 0;
        p.declare("OfxParamPropAnimates", numeric ? 1 : 0);
        p.declare("OfxParamPropPersistant", 1);
        p.declare("OfxParamPropEvaluateOnChange", 1);
        p.declare("OfxParamPropCacheInvalidation", "OfxParamInvalidateValueChange");
    }
    if (type == "OfxParamTypeGroup") p.declare("OfxParamPropGroupOpen", 1);
    if (type == "OfxParamTypePage")
        p.declare("OfxParamPropPageChild", PropertySet::Value{std::vector<std::string>{}});
}

} // namespace

// For an unknown type both outputs are left as they were.
bool storageOf(const std::string& type, Storage& storage, int& components) {
    for (const TypeRow& row : types) {
        if (type != row.type) continue;
        storage = row.storage;
        components = row.components;
        return true;
    }
    return false;
}

Param::Param(Host& owner, std::string type, std::string name)
    : Object(owner, kind), type_(std::move(type)), name_(std::move(name)), properties_(owner) {
    // This throw concerns direct construction; ParamSet::define tests the type beforehand and
    // answers with a status instead.
    if (!storageOf(type_, storage_, components_))
        throw std::invalid_argument("unknown parameter type " + type_);
    declareDefaults(properties_, type_, name_, storage_, components_);
    const auto n = static_cast<std::size_t>(components_);
    if (storage_ == Storage::doubles) doubles.assign(n, 0.0);
    if (storage_ == Storage::ints) ints.assign(n, 0);
}

void Param::resetToDefault() {
    const PropertySet::Value* value = properties_.find("OfxParamPropDefault");
    if (!value) return;
    // A default is taken over when its type matches the storage, and up to the shorter of the two
    // lengths: two doubles on a three-component parameter set the first two and leave the third.
    if (const auto* d = std::get_if<std::vector<double>>(value); d && storage_ == Storage::doubles)
        for (std::size_t i = 0; i < doubles.size() && i < d->size(); ++i)
            doubles[i] = (*d)[i];
    if (const auto* v = std::get_if<std::vector<int>>(value); v && storage_ == Storage::ints)
        for (std::size_t i = 0; i < ints.size() && i < v->size(); ++i)
            ints[i] = (*v)[i];
    // An empty list has no front element to read, so the current text is kept.
    if (const auto* s = std::get_if<std::vector<std::string>>(value);
        s && storage_ == Storage::text && !s->empty())
        text = s->front();
}

ParamSet::ParamSet(Host& owner) : Object(owner, kind), properties_(owner) {}

// The name is tested before the type, so a taken name with an unknown type answers
// kOfxStatErrExists. param is written on success alone.
OfxStatus ParamSet::define(const std::string& type, const std::string& name, Param*& param) {
    if (find(name)) return kOfxStatErrExists;
    Storage storage = Storage::none;
    int components = 0;
    if (!storageOf(type, storage, components)) return kOfxStatErrUnknown;
    // Each Param has its own allocation, so its address, which is its handle, stays the same when
    // the vector grows.
    params_.push_back(std::make_unique<Param>(owner(), type, name));
    param = params_.back().get();
    return kOfxStatOK;
}

Param* ParamSet::find(const std::string& name) const {
    for (const auto& param : params_)
        if (param->name() == name) return param.get();
    return nullptr;
}

Param& ParamSet::at(const std::string& name) const {
    Param* param = find(name);
    if (!param) throw std::out_of_range("no parameter " + name);
    return *param;
}

// The order matters in the loop: properties are copied first, then resetToDefault reads the copied
// default. A definition whose default was set to 5 gives an instance value of 5, whatever value
// the definition itself holds. Parameters are appended without define's name check, so this
// expects a set that has none yet.
void ParamSet::instantiate(const ParamSet& definitions) {
    properties_.copyFrom(definitions.properties_);
    for (const auto& definition : definitions.params_) {
        auto param = std::make_unique<Param>(owner(), definition->type(), definition->name());
        param->properties().copyFrom(definition->properties());
        param->resetToDefault();
        params_.push_back(std::move(param));
    }
}

} // namespace corvane::host
