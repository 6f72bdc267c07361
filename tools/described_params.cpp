/*
 * Turns the host's parameter definitions into plain ParamInfo records. Each property is looked up
 * by name through two small readers, one for strings and one for numbers, which treat a missing
 * property, another stored type and an empty list alike. An item the plug-in did not describe
 * therefore keeps its ParamInfo default or becomes empty text.
 */
#include "tools/described_params.h"

#include <cfloat>
#include <climits>
#include <string>
#include <variant>

namespace corvane::tool {

namespace {

std::string text(host::PropertySet const& p, char const* name) {
    auto const* value = p.find(name);
    if (!value) return {};
    auto const* strings = std::get_if<std::vector<std::string>>(value);
    return strings && !strings->empty() ? strings->front() : std::string();
}

// The first component of a numeric property, whichever of int or double it holds.
bool number(host::PropertySet const& p, char const* name, double& out) {
    auto const* value = p.find(name);
    if (!value) return false;
    if (auto const* d = std::get_if<std::vector<double>>(value); d && !d->empty()) {
        out = d->front();
        return true;
    }
    if (auto const* i = std::get_if<std::vector<int>>(value); i && !i->empty()) {
        out = i->front();
        return true;
    }
    return false;
}

// A range counts only when both ends have moved off the unbounded values: 0 to 10 is kept, while 0
// to DBL_MAX or 0 to INT_MAX is dropped whole.
bool bounded(double lo, double hi) {
    return lo > -DBL_MAX && hi < DBL_MAX && lo != double{INT_MIN} && hi != double{INT_MAX};
}

} // namespace

std::vector<ParamInfo> describedParams(host::ParamSet const& definitions) {
    std::vector<ParamInfo> list;
    for (auto const& param : definitions.params()) {
        host::PropertySet const& p = param->properties();
        ParamInfo info;
        info.name = param->name();
        info.type = param->type();
        info.kind = kindOfType(info.type);
        info.label = text(p, "OfxPropLabel");
        info.parent = text(p, "OfxParamPropParent");
        info.hint = text(p, "OfxParamPropHint");
        if (info.kind == ParamKind::string)
            info.defaultText = text(p, "OfxParamPropDefault");
        else
            number(p, "OfxParamPropDefault", info.defaultNumber);
        // Both ranges share these two variables. The && chain reaches bounded() only after both
        // reads succeeded, so a value left over from the hard range is never tested as a display
        // limit.
        double lo = 0.0;
        double hi = 0.0;
        if (number(p, "OfxParamPropMin", lo) && number(p, "OfxParamPropMax", hi) &&
            bounded(lo, hi)) {
            info.hasRange = true;
            info.min = lo;
            info.max = hi;
        }
        if (number(p, "OfxParamPropDisplayMin", lo) && number(p, "OfxParamPropDisplayMax", hi) &&
            bounded(lo, hi)) {
            info.hasDisplayRange = true;
            info.displayMin = lo;
            info.displayMax = hi;
        }
        if (auto const* options = p.find("OfxParamPropChoiceOption"))
            if (auto const* strings = std::get_if<std::vector<std::string>>(options))
                info.options = *strings;
        double animates = 1.0;
        // The initial 1.0 never shows in the result: a missing property gives false.
        info.animates = number(p, "OfxParamPropAnimates", animates) ? animates != 0.0 : false;
        list.push_back(std::move(info));
    }
    return list;
}

} // namespace corvane::tool
