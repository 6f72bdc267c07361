// ASCII lower case, for matching names and words case-insensitively.
#pragma once

#include <cctype>
#include <string>

namespace corvane::tool {

// `text` with every ASCII letter in lower case; other bytes unchanged.
inline std::string lowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace corvane::tool
