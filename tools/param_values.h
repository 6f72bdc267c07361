// Parameters as a plug-in described them, and the command line's way of naming their values:
// `--set NAME=VALUE`, `--key NAME=TIME:VALUE,...` and the `--list-params` listing.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::tool {

enum class ParamKind { number, integer, boolean, choice, string, pushButton, group, page, other };

// One parameter as described: what the plug-in set on its property set at describe time.
struct ParamInfo {
    std::string name;
    std::string type; // the OFX parameter type, e.g. "OfxParamTypeDouble"
    ParamKind kind = ParamKind::other;
    std::string label;
    std::string parent; // enclosing group, or empty
    std::string hint;
    double defaultNumber = 0.0; // number, integer, boolean and choice defaults
    std::string defaultText;    // string default
    bool hasRange = false;      // min and max were described
    double min = 0.0;
    double max = 0.0;
    bool hasDisplayRange = false; // display min and max were described
    double displayMin = 0.0;
    double displayMax = 0.0;
    std::vector<std::string> options; // choice option labels, index order
    bool animates = true;             // the plug-in's "OfxParamPropAnimates" (default true)
};

// A value given on the command line, checked against its parameter: `number` holds doubles,
// integers, booleans (0 or 1) and choice indices; `text` holds strings.
struct ParamValue {
    ParamKind kind = ParamKind::number;
    double number = 0.0;
    std::string text;
};

struct Keyframe {
    double time = 0.0;
    ParamValue value;
};

// The kind of an OFX parameter type name (unknown names give `other`). Pure.
ParamKind kindOfType(std::string const& type) noexcept;

// The parameter called `name` (exact match). Throws std::invalid_argument "unknown parameter
// 'x'; parameters: a, b, ..." listing the settable parameters (groups, pages and buttons left out).
ParamInfo const& findParam(std::vector<ParamInfo> const& params, std::string const& name);

// Checks and converts `text` for `param`:
// - number: a finite decimal number within the described min..max;
// - integer: a whole number within min..max;
// - boolean: on/off (also true/false, yes/no, 1/0, any case);
// - choice: an option label exactly, an index 0..n-1, or else, ignoring case and reading '-' or
//   '.' as the middle dot: the whole label, its words in any order ("gas-sodium-na-amber"), a
//   unique prefix of it, or a unique label holding every word given ("sodium", "amber sodium"
//   for "Gas · Sodium (Na) amber"); several matches throw listing the candidates;
// - string: the text itself.
// Buttons, groups, pages and unknown kinds hold no value. Every failure throws
// std::invalid_argument naming the parameter and what it accepts (the options of a choice, the
// range of a number). Pure.
ParamValue parseValue(ParamInfo const& param, std::string const& text);

// Splits "NAME=VALUE" at the first '='. Throws std::invalid_argument naming `option` when there
// is no '=' or the name is empty. Pure.
std::pair<std::string, std::string> splitAssignment(std::string const& text,
                                                    std::string const& option);

// Parses "TIME:VALUE[,TIME:VALUE...]" for `param`: each value through `parseValue`, times finite
// and distinct, returned in ascending time. Only parameters that animate take keys. Throws
// std::invalid_argument naming the parameter. Pure.
std::vector<Keyframe> parseKeys(ParamInfo const& param, std::string const& text);

// The value at `time` of keyed numbers: linear between neighbouring keys, the first key's value
// before it and the last key's after it; integer, boolean and choice keys hold until the next
// key. `keys` must be sorted and non-empty. Pure.
ParamValue valueAt(std::vector<Keyframe> const& keys, double time);

// The listing printed by --list-params: every parameter in description order with its type,
// label, group, default, ranges, options, whether it animates and its hint. Pure.
std::string describeParams(std::vector<ParamInfo> const& params);

// A number in its shortest exact decimal form ("0.6", "1.75", "-8"). Pure.
std::string formatNumber(double value);

} // namespace corvane::tool
