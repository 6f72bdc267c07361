/*
 * Finds the step of an ascending frame list, then walks the gaps wider than that step, adding up
 * the absent frames and writing ranges until the item limit.
 */
#include "tools/missing_frames.h"

#include <numeric>

namespace corvane::tool {

std::string missingFrames(std::vector<long> const& found, unsigned long long& count,
                          std::size_t maxItems) {
    count = 0;
    if (found.size() < 2) return {};
    // Distances are taken unsigned: two extreme frame numbers are further apart than a long holds.
    auto distance = [](long a, long b) {
        return static_cast<unsigned long>(b) - static_cast<unsigned long>(a);
    };
    // Starting from 0 works because gcd(0, d) is d. For 1, 3, 9 the distances 2 and 6 give step 2.
    unsigned long step = 0;
    for (std::size_t i = 1; i < found.size(); ++i)
        step = std::gcd(step, distance(found[i - 1], found[i]));
    if (step == 0) return {};
    std::string text;
    std::size_t items = 0;
    for (std::size_t i = 1; i < found.size(); ++i) {
        unsigned long const gap = distance(found[i - 1], found[i]) / step;
        if (gap < 2) continue;
        count += gap - 1;
        // The dots are written once; raising items past maxItems then silences the text, while
        // count keeps growing.
        if (items == maxItems) {
            text += ",...";
            ++items;
        }
        if (items > maxItems) continue;
        // With step 2, the gap from 3 to 9 runs from 5 to 7: "5-7x2".
        long const first = static_cast<long>(static_cast<unsigned long>(found[i - 1]) + step);
        long const last = static_cast<long>(static_cast<unsigned long>(found[i]) - step);
        if (!text.empty()) text += ',';
        text += std::to_string(first);
        if (last != first) {
            text += '-';
            text += std::to_string(last);
            if (step != 1) {
                text += 'x';
                text += std::to_string(step);
            }
        }
        ++items;
    }
    return text;
}

} // namespace corvane::tool
