/*
 * Decodes HTML character references into single Windows-1252 bytes. Named references are found by
 * binary search in a sorted table. Numeric ones are parsed and mapped through Cp1252Byte, whose
 * table for bytes 128..159 is built once from the platform's Windows-1252 to UTF-8 conversion.
 * DecodeEntities makes two passes: the first replaces references from left to right, and the
 * second collapses each lowercase "&amp;" as its ";" arrives.
 */
#include "web/entities.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "platform/cp1252.h"

namespace {

// One row of the lookup table; rows are compared only by name.
struct Entity {
    std::string_view name;  // without "&" and ";"
    unsigned char letter;   // Windows-1252
};

// The named entities whose character Windows-1252 holds, sorted by name;
// "&amp;" is decoded after them all.
constexpr Entity kNamed[] = {
    {"AElig", 0xC6}, {"AMP", 0x26}, {"Aacute", 0xC1}, {"Acirc", 0xC2}, {"Agrave", 0xC0}, {"Aring", 0xC5},
    {"Atilde", 0xC3}, {"Auml", 0xC4}, {"COPY", 0xA9}, {"Ccedil", 0xC7}, {"Cedilla", 0xB8},
    {"CenterDot", 0xB7}, {"CloseCurlyDoubleQuote", 0x94}, {"CloseCurlyQuote", 0x92}, {"Dagger", 0x87},
    {"DiacriticalAcute", 0xB4}, {"DiacriticalGrave", 0x60}, {"DiacriticalTilde", 0x98}, {"Dot", 0xA8},
    {"DoubleDot", 0xA8}, {"ETH", 0xD0}, {"Eacute", 0xC9}, {"Ecirc", 0xCA}, {"Egrave", 0xC8}, {"Euml", 0xCB},
    {"GT", 0x3E}, {"Hat", 0x5E}, {"Iacute", 0xCD}, {"Icirc", 0xCE}, {"Igrave", 0xCC}, {"Iuml", 0xCF},
    {"LT", 0x3C}, {"NewLine", 0x0A}, {"NonBreakingSpace", 0xA0}, {"Ntilde", 0xD1}, {"OElig", 0x8C},
    {"Oacute", 0xD3}, {"Ocirc", 0xD4}, {"Ograve", 0xD2}, {"OpenCurlyDoubleQuote", 0x93},
    {"OpenCurlyQuote", 0x91}, {"Oslash", 0xD8}, {"Otilde", 0xD5}, {"Ouml", 0xD6}, {"PlusMinus", 0xB1},
    {"QUOT", 0x22}, {"REG", 0xAE}, {"Scaron", 0x8A}, {"THORN", 0xDE}, {"TRADE", 0x99}, {"Tab", 0x09},
    {"Uacute", 0xDA}, {"Ucirc", 0xDB}, {"Ugrave", 0xD9}, {"UnderBar", 0x5F}, {"Uuml", 0xDC},
    {"VerticalLine", 0x7C}, {"Yacute", 0xDD}, {"Yuml", 0x9F}, {"Zcaron", 0x8E}, {"aacute", 0xE1},
    {"acirc", 0xE2}, {"acute", 0xB4}, {"aelig", 0xE6}, {"agrave", 0xE0}, {"angst", 0xC5}, {"apos", 0x27},
    {"aring", 0xE5}, {"ast", 0x2A}, {"atilde", 0xE3}, {"auml", 0xE4}, {"bdquo", 0x84}, {"brvbar", 0xA6},
    {"bsol", 0x5C}, {"bull", 0x95}, {"bullet", 0x95}, {"ccedil", 0xE7}, {"cedil", 0xB8}, {"cent", 0xA2},
    {"centerdot", 0xB7}, {"circ", 0x88}, {"circledR", 0xAE}, {"colon", 0x3A}, {"comma", 0x2C},
    {"commat", 0x40}, {"copy", 0xA9}, {"curren", 0xA4}, {"dagger", 0x86}, {"ddagger", 0x87}, {"deg", 0xB0},
    {"die", 0xA8}, {"div", 0xF7}, {"divide", 0xF7}, {"dollar", 0x24}, {"eacute", 0xE9}, {"ecirc", 0xEA},
    {"egrave", 0xE8}, {"equals", 0x3D}, {"eth", 0xF0}, {"euml", 0xEB}, {"euro", 0x80}, {"excl", 0x21},
    {"fnof", 0x83}, {"frac12", 0xBD}, {"frac14", 0xBC}, {"frac34", 0xBE}, {"grave", 0x60}, {"gt", 0x3E},
    {"half", 0xBD}, {"hellip", 0x85}, {"iacute", 0xED}, {"icirc", 0xEE}, {"iexcl", 0xA1}, {"igrave", 0xEC},
    {"iquest", 0xBF}, {"iuml", 0xEF}, {"laquo", 0xAB}, {"lbrace", 0x7B}, {"lbrack", 0x5B}, {"lcub", 0x7B},
    {"ldquo", 0x93}, {"ldquor", 0x84}, {"lowbar", 0x5F}, {"lpar", 0x28}, {"lsaquo", 0x8B}, {"lsqb", 0x5B},
    {"lsquo", 0x91}, {"lsquor", 0x82}, {"lt", 0x3C}, {"macr", 0xAF}, {"mdash", 0x97}, {"micro", 0xB5},
    {"midast", 0x2A}, {"middot", 0xB7}, {"mldr", 0x85}, {"nbsp", 0xA0}, {"ndash", 0x96}, {"not", 0xAC},
    {"ntilde", 0xF1}, {"num", 0x23}, {"oacute", 0xF3}, {"ocirc", 0xF4}, {"oelig", 0x9C}, {"ograve", 0xF2},
    {"ordf", 0xAA}, {"ordm", 0xBA}, {"oslash", 0xF8}, {"otilde", 0xF5}, {"ouml", 0xF6}, {"para", 0xB6},
    {"percnt", 0x25}, {"period", 0x2E}, {"permil", 0x89}, {"plus", 0x2B}, {"plusmn", 0xB1}, {"pm", 0xB1},
    {"pound", 0xA3}, {"quest", 0x3F}, {"quot", 0x22}, {"raquo", 0xBB}, {"rbrace", 0x7D}, {"rbrack", 0x5D},
    {"rcub", 0x7D}, {"rdquo", 0x94}, {"rdquor", 0x94}, {"reg", 0xAE}, {"rpar", 0x29}, {"rsaquo", 0x9B},
    {"rsqb", 0x5D}, {"rsquo", 0x92}, {"rsquor", 0x92}, {"sbquo", 0x82}, {"scaron", 0x9A}, {"sect", 0xA7},
    {"semi", 0x3B}, {"shy", 0xAD}, {"sol", 0x2F}, {"strns", 0xAF}, {"sup1", 0xB9}, {"sup2", 0xB2},
    {"sup3", 0xB3}, {"szlig", 0xDF}, {"thorn", 0xFE}, {"tilde", 0x98}, {"times", 0xD7}, {"trade", 0x99},
    {"uacute", 0xFA}, {"ucirc", 0xFB}, {"ugrave", 0xF9}, {"uml", 0xA8}, {"uuml", 0xFC}, {"verbar", 0x7C},
    {"vert", 0x7C}, {"yacute", 0xFD}, {"yen", 0xA5}, {"yuml", 0xFF}, {"zcaron", 0x9E},
};
// The length of "CloseCurlyDoubleQuote", the longest name in kNamed; a longer body between "&" and
// ";" is not looked up at all.
constexpr size_t kLongestName = 21;

// The Windows-1252 byte of a code point, or -1 where the code page has
// none. References to 128..159 mean the Windows-1252 characters, as browsers
// read them; control characters other than tab and line ends are left.
int Cp1252Byte(unsigned long cp)
{
    // These code points are their own Windows-1252 bytes, so no table is needed.
    if (cp == '\t' || cp == '\n' || cp == '\r' || (cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp <= 0xFF))
        return int(cp);
    // The table is built once, on the first call, and C++ makes that static initialisation
    // thread-safe. Each slot holds the code point that its byte converts to, or -1.
    static const int* const kHigh = [] {
        static int high[32];
        for (int b = 0x80; b < 0xA0; ++b) {
            const char c = char(b);
            const std::string utf8 = platform::Cp1252ToUtf8(std::string_view(&c, 1));
            high[b - 0x80] = -1;
            if (utf8.size() == 3) {
                // Decodes a three-byte UTF-8 sequence by its low bits. For example, E2 82 AC gives
                // (0x2<<12)|(0x02<<6)|0x2C = 0x20AC. Bytes that do not convert to exactly three
                // bytes keep -1.
                high[b - 0x80] = ((utf8[0] & 0x0F) << 12) | ((utf8[1] & 0x3F) << 6) | (utf8[2] & 0x3F);
            }
        }
        return high;
    }();
    // A linear search over the 32 slots, from code point back to byte.
    for (int b = 0x80; b < 0xA0; ++b)
        if (kHigh[b - 0x80] >= 0 && (unsigned long)kHigh[b - 0x80] == cp)
            return b;
    // A reference such as "&#150;" means the byte itself, but only where the code page gives that
    // byte a character; otherwise it falls through to -1.
    if (cp >= 0x80 && cp < 0xA0 && kHigh[cp - 0x80] >= 0)
        return int(cp);
    return -1;
}

// The byte of the entity body `name` ("euro", "#8364", "#x20AC"), or -1.
int EntityByte(std::string_view name)
{
    // A lone "#" is too short for this branch and fails the named lookup instead.
    if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        std::string_view digits = name.substr(hex ? 2 : 1);
        // "#x" with no digits is rejected. At most 8 digits keeps cp within 32 bits: 0xFFFFFFFF,
        // or 99999999 in decimal.
        if (digits.empty() || digits.size() > 8)
            return -1;
        unsigned long cp = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return -1;
            // For example, "x20AC" gives ((2*16+0)*16+10)*16+12 = 8364.
            cp = cp * (hex ? 16 : 10) + unsigned(d);
        }
        return Cp1252Byte(cp);
    }
    // std::lower_bound needs kNamed sorted by plain byte comparison, so "AElig" comes before
    // "aacute"; a row out of order would make its name unfindable.
    const Entity* it = std::lower_bound(std::begin(kNamed), std::end(kNamed), name,
                                        [](const Entity& e, std::string_view n) { return e.name < n; });
    // The match must be exact and case-sensitive: "AMP" is a row of its own, and "amp" is not one.
    return it != std::end(kNamed) && it->name == name ? it->letter : -1;
}

bool EndsWith(const std::string& s, std::string_view tail)
{
    return s.size() >= tail.size() && std::string_view(s).substr(s.size() - tail.size()) == tail;
}

}  // namespace

// The entities are replaced in one pass from the left; what a replacement
// gives is not read again, so "&amp;auml;" keeps its text. "&amp;" follows in
// a pass of its own: "&" may start a further "&amp;" at once, which is
// caught when its last character arrives, so "&amp;amp;" ends as "&".
std::string DecodeEntities(const std::string& text)
{
    // Every reference is at least three characters and becomes one byte, so the first pass never
    // outgrows the input.
    std::string letters;
    letters.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            // Only the nearest ";" is tried. If that body fails, the "&" is copied as text and the
            // scan goes on at the next character, so "&&auml;" still decodes its second reference.
            const size_t semicolon = text.find(';', i + 1);
            if (semicolon != std::string::npos && semicolon - i - 1 <= kLongestName) {
                const int byte = EntityByte(std::string_view(text).substr(i + 1, semicolon - i - 1));
                if (byte >= 0) {
                    letters += char(byte);
                    i = semicolon + 1;
                    continue;
                }
            }
        }
        letters += text[i++];
    }

    constexpr std::string_view amp = "&amp;";
    std::string out;
    out.reserve(letters.size());
    for (char c : letters) {
        out += c;
        // The output is checked only when a ";" is appended, and "&" is kept. Tracing "&amp;amp;":
        // "&amp;" shrinks to "&", then "amp;" makes "&amp;" again, which ends as "&".
        if (c == ';' && EndsWith(out, amp))
            out.resize(out.size() - amp.size() + 1);
    }
    return out;
}
