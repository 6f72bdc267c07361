/*
 * Converts between the text of a command line and typed parameter values, and prints the parameter
 * list. A caller looks a name up with findParam, then hands the ParamInfo to parseValue for one
 * value or to parseKeys for a keyframe list, which parses each key through parseValue as well.
 * valueAt later reads such a list at a given time and relies on the order parseKeys leaves it in.
 * Bad input is reported as std::invalid_argument with text that names the accepted forms. Nothing
 * is stored between calls.
 */
#include "tools/param_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

#include "tools/lower_case.h"

namespace corvane::tool {

namespace {

// The kinds that parseValue accepts. findParam's list of names, parseKeys and describeParams all
// rely on this test, so a new kind with a value has to be added both here and in parseValue's
// switch.
bool settable(ParamKind kind) {
    return kind == ParamKind::number || kind == ParamKind::integer || kind == ParamKind::boolean ||
           kind == ParamKind::choice || kind == ParamKind::string;
}

char const* kindName(ParamKind kind) {
    switch (kind) {
    case ParamKind::number:
        return "double";
    case ParamKind::integer:
        return "integer";
    case ParamKind::boolean:
        return "boolean";
    case ParamKind::choice:
        return "choice";
    case ParamKind::string:
        return "string";
    case ParamKind::pushButton:
        return "push button";
    case ParamKind::group:
        return "group";
    case ParamKind::page:
        return "page";
    case ParamKind::other:
        return "other";
    }
    return "other";
}

bool parseDouble(std::string const& text, double& value) {
    if (text.empty()) return false;
    char const* first = text.data();
    char const* last = text.data() + text.size();
    // from_chars does not take a leading plus, so it is skipped by hand; a lone "+" leaves nothing
    // to read and fails.
    if (*first == '+') ++first;
    auto const [end, ec] = std::from_chars(first, last, value);
    // All three tests matter: an overflow such as "1e999" sets ec, trailing text as in "2x" stops
    // short of last, and from_chars reads "inf" and "nan" as valid numbers, which isfinite turns
    // down.
    return ec == std::errc() && end == last && std::isfinite(value);
}

std::string optionList(ParamInfo const& param) {
    std::string list;
    for (std::size_t i = 0; i < param.options.size(); ++i) {
        if (i) list += ", ";
        // The numbers shown are the indices parseValue takes in place of a label.
        list += std::to_string(i) + " \"" + param.options[i] + "\"";
    }
    return list;
}

std::string rangeText(ParamInfo const& param) {
    return formatNumber(param.min) + " to " + formatNumber(param.max);
}

// Being noreturn lets parseValue call this in a branch and go on as if the value were good, and
// lets its choice case end without a return.
[[noreturn]] void bad(ParamInfo const& param, std::string const& text, std::string const& what) {
    throw std::invalid_argument("bad value '" + text + "' for " + param.name + " (" +
                                kindName(param.kind) + "): " + what);
}

std::string quoted(std::string const& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"')
            out += "\\\"";
        else
            out += c;
    }
    return out + "\"";
}

// A label or value as the loose matches compare it: lower case, the middle dot (U+00B7) and
// '-' and '.' between words all read as one space, runs of spaces as one.
std::string foldChoice(std::string const& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a plain char may be negative: the comparison with 0xC2 would then
        // fail, and tolower has undefined behaviour for most negative arguments.
        unsigned char const c = static_cast<unsigned char>(text[i]);
        bool separator = c == ' ' || c == '-' || c == '.';
        // The middle dot is the two bytes C2 B7 in UTF-8, so the extra step of i consumes the
        // second one.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xB7) {
            separator = true;
            ++i;
        }
        if (separator) {
            // Leading separators are dropped and later runs collapse, so "Gas · Neon" and
            // "gas-neon" both fold to "gas neon".
            if (!out.empty() && out.back() != ' ') out += ' ';
            continue;
        }
        out += static_cast<char>(std::tolower(c));
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The words of a folded label: its runs of letters and digits.
std::vector<std::string> wordsOf(std::string const& folded) {
    std::vector<std::string> words;
    std::string word;
    for (char c : folded) {
        // Punctuation that foldChoice keeps also ends a word here: "neon (warm)" gives "neon" and
        // "warm".
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// The words of a folded label in sorted order, repeats kept: equal for labels that hold the
// same words in any order.
std::vector<std::string> sortedWords(std::string const& folded) {
    std::vector<std::string> words = wordsOf(folded);
    // Sorting makes equality independent of word order, and std::includes in parseValue requires
    // sorted ranges.
    std::sort(words.begin(), words.end());
    return words;
}

// The hint as the plug-in wrote it, its lines indented under the parameter.
std::string wrapHint(std::string const& hint) {
    std::string out;
    // Only the lines after the first are indented here; describeParams writes the indent of the
    // first.
    for (char c : hint)
        out += c == '\n' ? std::string("\n    ") : std::string(1, c);
    return out;
}

} // namespace

ParamKind kindOfType(std::string const& type) noexcept {
    if (type == "OfxParamTypeDouble") return ParamKind::number;
    if (type == "OfxParamTypeInteger") return ParamKind::integer;
    if (type == "OfxParamTypeBoolean") return ParamKind::boolean;
    if (type == "OfxParamTypeChoice") return ParamKind::choice;
    if (type == "OfxParamTypeString") return ParamKind::string;
    if (type == "OfxParamTypePushButton") return ParamKind::pushButton;
    if (type == "OfxParamTypeGroup") return ParamKind::group;
    if (type == "OfxParamTypePage") return ParamKind::page;
    // An unrecognised type is still listed by describeParams, but parseValue and parseKeys refuse
    // it.
    return ParamKind::other;
}

std::string formatNumber(double value) {
    char text[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so 0.1 prints as "0.1" and 24.0 as "24".
    auto const [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec != std::errc()) return "?";
    return std::string(text, end);
}

// The result refers into params, so the vector must outlive it and stay unmodified while it is in
// use.
ParamInfo const& findParam(std::vector<ParamInfo> const& params, std::string const& name) {
    auto const it = std::find_if(params.begin(), params.end(),
                                 [&](ParamInfo const& p) { return p.name == name; });
    if (it != params.end()) return *it;
    std::string names;
    for (ParamInfo const& p : params) {
        // A push button or group is left out of the suggestions, yet asking for it by name does
        // find it; parseValue then explains that it takes no value.
        if (!settable(p.kind)) continue;
        if (!names.empty()) names += ", ";
        names += p.name;
    }
    throw std::invalid_argument("unknown parameter '" + name + "'; parameters: " + names);
}

// Everything but a string ends up in value.number: integers as doubles, booleans as 1 or 0,
// choices as the option's index. Strings fill value.text, and any text will do, even an empty one.
ParamValue parseValue(ParamInfo const& param, std::string const& text) {
    ParamValue value;
    value.kind = param.kind;
    switch (param.kind) {
    case ParamKind::number: {
        if (!parseDouble(text, value.number))
            bad(param, text, "use a number" + (param.hasRange ? " from " + rangeText(param) : ""));
        // Both ends of the range are allowed.
        if (param.hasRange && (value.number < param.min || value.number > param.max))
            bad(param, text, "out of range, use " + rangeText(param));
        return value;
    }
    case ParamKind::integer: {
        long long whole = 0;
        auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), whole);
        // "2.5" fails because reading stops at the dot, and a number too large for long long fails
        // through ec. A leading plus is refused here, unlike for doubles.
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            bad(param, text,
                "use a whole number" + (param.hasRange ? " from " + rangeText(param) : ""));
        value.number = static_cast<double>(whole);
        if (param.hasRange && (value.number < param.min || value.number > param.max))
            bad(param, text, "out of range, use " + rangeText(param));
        return value;
    }
    case ParamKind::boolean: {
        std::string const l = lowerCase(text);
        if (l == "on" || l == "true" || l == "yes" || l == "1")
            value.number = 1.0;
        else if (l == "off" || l == "false" || l == "no" || l == "0")
            value.number = 0.0;
        else
            bad(param, text, "use on or off");
        return value;
    }
    case ParamKind::choice: {
        // An exact label comes before an index: with the options "2", "4" and "8", the text "2"
        // picks index 0, not the third option.
        auto const exact = std::find(param.options.begin(), param.options.end(), text);
        if (exact != param.options.end()) {
            value.number = static_cast<double>(exact - param.options.begin());
            return value;
        }
        long long index = -1;
        auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
        // A number outside the list is not refused yet. It goes on to the looser matches, so with
        // three options "7" can still select a label that begins with 7.
        if (!text.empty() && ec == std::errc() && end == text.data() + text.size() && index >= 0 &&
            static_cast<std::size_t>(index) < param.options.size()) {
            value.number = static_cast<double>(index);
            return value;
        }
        // Looser matches, each tried only when the one before finds nothing: the whole label
        // ignoring case (with '-' or '.' for the middle dot), the label's words in any order
        // (so the demo's file names, "gas-neon-ne-orange-red", name their palettes), a unique
        // prefix of it, and a unique label holding every word given ("argon violet").
        std::string const wanted = foldChoice(text);
        std::vector<std::string> const wantedWords = sortedWords(wanted);
        std::vector<std::size_t> found;
        // Appends to found the index of each option whose folded label passes the test. Since
        // later stages run only while found is empty, an ambiguity at one stage is reported and
        // not settled by a looser one.
        auto collect = [&](auto const& matches) {
            for (std::size_t i = 0; i < param.options.size(); ++i)
                if (matches(foldChoice(param.options[i]))) found.push_back(i);
        };
        collect([&](std::string const& o) { return o == wanted; });
        if (found.empty() && !wantedWords.empty())
            collect([&](std::string const& o) { return sortedWords(o) == wantedWords; });
        // An empty prefix would match every option, hence the guard. With the labels "Argon" and
        // "Argon Violet", "arg" is ambiguous here, while "argon" was already settled by the
        // whole-label stage.
        if (found.empty() && !wanted.empty())
            collect([&](std::string const& o) { return o.compare(0, wanted.size(), wanted) == 0; });
        if (found.empty() && !wantedWords.empty())
            collect([&](std::string const& o) {
                // Words must match whole: "argon violet" finds "Argon Blue Violet", but "viol"
                // finds nothing at this stage. A word given twice must also occur twice in the
                // label.
                std::vector<std::string> const words = sortedWords(o);
                return std::includes(words.begin(), words.end(), wantedWords.begin(),
                                     wantedWords.end());
            });
        if (found.size() == 1) {
            value.number = static_cast<double>(found.front());
            return value;
        }
        if (found.size() > 1) {
            std::string candidates;
            for (std::size_t i : found)
                candidates += (candidates.empty() ? "" : ", ") + std::to_string(i) + " \"" +
                              param.options[i] + "\"";
            bad(param, text, "it matches several options: " + candidates);
        }
        bad(param, text, "use an option or its index: " + optionList(param));
    }
    case ParamKind::string:
        value.text = text;
        return value;
    default:
        break;
    }
    throw std::invalid_argument("parameter " + param.name + " is a " + kindName(param.kind) +
                                " and takes no value");
}

std::pair<std::string, std::string> splitAssignment(std::string const& text,
                                                    std::string const& option) {
    // Splitting at the first '=' leaves later ones in the value: "A=b=c" gives "A" and "b=c". An
    // empty value passes, an empty name does not.
    std::size_t const eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        throw std::invalid_argument(option + " needs NAME=VALUE, got '" + text + "'");
    return {text.substr(0, eq), text.substr(eq + 1)};
}

// Returns at least one key, sorted by time with no time repeated, as valueAt needs. Commas
// separate keys before values are parsed, so a choice whose label holds a comma has to be given by
// index or by a looser match.
std::vector<Keyframe> parseKeys(ParamInfo const& param, std::string const& text) {
    if (!settable(param.kind) || param.kind == ParamKind::string)
        throw std::invalid_argument("parameter " + param.name + " is a " + kindName(param.kind) +
                                    " and takes no keyframes");
    if (!param.animates)
        throw std::invalid_argument("parameter " + param.name +
                                    " does not animate; give it one value with --set");
    std::vector<Keyframe> keys;
    std::size_t start = 0;
    while (true) {
        std::size_t const comma = text.find(',', start);
        std::string const item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::size_t const colon = item.find(':');
        Keyframe key;
        // An empty item has no colon, so empty text and a trailing comma, as in "1:0.5,", are both
        // refused here.
        if (colon == std::string::npos || !parseDouble(item.substr(0, colon), key.time))
            throw std::invalid_argument("bad keyframe '" + item + "' for " + param.name +
                                        ": use TIME:VALUE[,TIME:VALUE...], like 1:0.5,24:2");
        key.value = parseValue(param, item.substr(colon + 1));
        // Times are compared as numbers, so "1:3,1.0:5" is a repeat. If both were kept, the value
        // at that time would depend on how the sort happened to place them.
        if (std::any_of(keys.begin(), keys.end(),
                        [&](Keyframe const& k) { return k.time == key.time; }))
            throw std::invalid_argument("two keyframes for " + param.name + " at time " +
                                        formatNumber(key.time));
        keys.push_back(key);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Keys may be typed in any order; the binary search in valueAt needs them ascending.
    std::sort(keys.begin(), keys.end(),
              [](Keyframe const& a, Keyframe const& b) { return a.time < b.time; });
    return keys;
}

// Needs a non-empty list in ascending time order, as parseKeys returns. Outside the keyed span the
// nearest end's value holds.
ParamValue valueAt(std::vector<Keyframe> const& keys, double time) {
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // The time now lies strictly between the first and last keys, so next is neither begin nor
    // end, and both it and its predecessor can be read.
    auto const next = std::upper_bound(keys.begin(), keys.end(), time,
                                       [](double t, Keyframe const& k) { return t < k.time; });
    Keyframe const& b = *next;
    Keyframe const& a = *(next - 1);
    // Integers, booleans and choices hold the earlier key's value until the next key; only doubles
    // are blended.
    if (a.value.kind != ParamKind::number) return a.value;
    // With the keys 1:0.5 and 24:2, time 12.5 gives t = 11.5 / 23 = 0.5 and a value of 0.5 + 0.5 *
    // 1.5 = 1.25.
    double const t = (time - a.time) / (b.time - a.time);
    ParamValue value = a.value;
    value.number = a.value.number + t * (b.value.number - a.value.number);
    return value;
}

std::string describeParams(std::vector<ParamInfo> const& params) {
    std::ostringstream out;
    for (ParamInfo const& p : params) {
        out << p.name << " (" << kindName(p.kind) << ")";
        if (!p.label.empty()) out << " " << quoted(p.label);
        if (!p.parent.empty()) out << ", in " << p.parent;
        out << "\n";
        std::vector<std::string> facts;
        switch (p.kind) {
        case ParamKind::number:
        case ParamKind::integer:
            facts.push_back("default " + formatNumber(p.defaultNumber));
            break;
        case ParamKind::boolean:
            facts.push_back(p.defaultNumber != 0.0 ? "default on" : "default off");
            break;
        case ParamKind::choice: {
            // Clamped because converting a negative double to size_t is undefined. A default
            // beyond the list is printed as a bare number, without a label.
            std::size_t const i = static_cast<std::size_t>(std::max(0.0, p.defaultNumber));
            std::string d = "default " + formatNumber(p.defaultNumber);
            if (i < p.options.size()) d += " " + quoted(p.options[i]);
            facts.push_back(d);
            break;
        }
        case ParamKind::string:
            facts.push_back("default " + quoted(p.defaultText));
            break;
        default:
            break;
        }
        if (p.hasRange) facts.push_back("range " + rangeText(p));
        if (p.hasDisplayRange)
            facts.push_back("display " + formatNumber(p.displayMin) + " to " +
                            formatNumber(p.displayMax));
        // Strings are left out because parseKeys refuses keyframes for them whatever animates
        // says.
        if (settable(p.kind) && p.kind != ParamKind::string)
            facts.push_back(p.animates ? "animates" : "does not animate");
        // Groups, pages and push buttons without a range have no facts, and so get no blank
        // indented line.
        if (!facts.empty()) {
            out << "    ";
            for (std::size_t i = 0; i < facts.size(); ++i)
                out << (i ? ", " : "") << facts[i];
            out << "\n";
        }
        if (!p.hint.empty()) out << "    " << wrapHint(p.hint) << "\n";
        if (p.kind == ParamKind::choice)
            for (std::size_t i = 0; i < p.options.size(); ++i)
                out << "    " << i << "  " << p.options[i] << "\n";
    }
    return out.str();
}

} // namespace corvane::tool
