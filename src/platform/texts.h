// The program's own texts are written in UTF-8 in the sources; script values
// and messages are Windows-1252. W converts a literal with umlauts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp1252.h"

inline std::string W(std::string_view utf8)
{
    return platform::Utf8ToCp1252(utf8);
}

// A number as the messages show it: 67108864 as "67.108.864".
inline std::string GroupedDecimal(std::uint64_t n)
{
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += '.';
        out += digits[i];
    }
    return out;
}
