// The scanner: cuts the line being run into tokens, one per request. A
// string literal still open at the end of a line continues on the next one.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <stdexcept>

#include "interpreter/compiler.h"
#include "interpreter/dispatcher.h"
#include "interpreter/read_errors.h"
#include "platform/numbers.h"
#include "interpreter/skript.h"

namespace {

bool IsWordChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Reads up to two characters as scanf's "%o" or "%x" would: blanks, sign,
// leading digits of the base (a "0x" prefix for hex); no digits give 0.
int EscapeValue(const std::string& two, int base)
{
    size_t i = 0;
    while (i < two.size() && std::isspace((unsigned char)two[i]))
        ++i;
    bool neg = false;
    if (i < two.size() && (two[i] == '+' || two[i] == '-'))
        neg = two[i++] == '-';
    if (base == 16 && i + 1 < two.size() && two[i] == '0' && (two[i + 1] == 'x' || two[i + 1] == 'X'))
        i += 2;
    int v = 0;
    for (; i < two.size(); ++i) {
        int d;
        unsigned char c = two[i];
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        if (d >= base)
            break;
        v = v * base + d;
    }
    return neg ? -v : v;
}

}  // namespace

WordCode KeywordCode(std::string_view w)
{
    static const struct {
        const char* word;
        WordCode code;
    } kCodes[] = {
        {"if", kWordIf},     {"else", kWordElse}, {"fi", kWordFi},     {"while", kWordWhile}, {"done", kWordDone},
        {"for", kWordFor},   {"next", kWordNext}, {"do", kWordDo},     {"then", kWordThen},   {"to", kWordTo},
        {"in", kWordIn},     {"and", kWordAnd},   {"or", kWordOr},     {"eq", kWordEq},       {"ne", kWordNe},
        {"lt", kWordLt},     {"gt", kWordGt},     {"le", kWordLe},     {"ge", kWordGe},
    };
    for (const auto& c : kCodes)
        if (w == c.word)
            return c.code;
    return kNoWord;
}

void Skript::buildWordTypes()
{
    wordTypes.clear();
    const StringMap* names = settings().functionNames;
    const StringMap* keys = settings().keywords;
    if (names) {
        for (const auto& w : *names)
            wordTypes[w] = TOK_BUILTIN;
    } else {
        for (const auto& w : BuiltinWords())
            wordTypes[w] = TOK_BUILTIN;
    }
    if (keys) {
        for (const auto& w : *keys)
            wordTypes[w] = TOK_KEYWORD;
    } else {
        for (const auto& w : KeywordWords())
            wordTypes[w] = TOK_KEYWORD;
    }
}

bool ScanStringPart(const std::string& text, size_t& i, std::string& out)
{
    const size_t n = text.size();
    while (i < n) {
        char c = text[i];
        if (c == '"') {
            ++i;
            return true;
        }
        if (c != '\\') {
            // Copy a run of plain characters at once.
            size_t j = i;
            while (j < n && text[j] != '"' && text[j] != '\\')
                ++j;
            out.append(text, i, j - i);
            i = j;
            continue;
        }
        // The backslash is removed; the character after it is read.
        if (i + 1 >= n) {
            i = n;  // a backslash at the very end of a line counts as removed
            break;
        }
        char e = text[i + 1];
        switch (e) {
        case 'n': out += '\n'; i += 2; break;
        case 'r': out += '\r'; i += 2; break;
        case 't': out += '\t'; i += 2; break;
        case '0':
        case 'x':
        case 'X': {
            std::string two = text.substr(i + 2, 2);
            out += char(EscapeValue(two, e == '0' ? 8 : 16) & 0xFF);
            i += 2 + two.size();
            break;
        }
        default: out += e; i += 2; break;
        }
    }
    return false;
}


// Scans one token other than a string literal from text at i (blanks already
// skipped, i within the text): its type and text; i moves past it.
int Skript::scanWord(const std::string& text, size_t& i, std::string& out) const
{
    const size_t n = text.size();
    unsigned char c = text[i];
    if (IsWordChar(c)) {
        bool number = IsDigit(c);
        size_t j = i;
        while (j < n && (IsWordChar(text[j]) || (number && text[j] == '.')))
            ++j;
        out.assign(text, i, j - i);
        i = j;
        if (number)
            return TOK_LITERAL;
        auto it = wordTypes.find(out);
        return it != wordTypes.end() ? it->second : TOK_IDENT;
    }
    if (c == '#') {
        i = n;
        out.clear();
        return TOK_COMMENT;
    }
    out.assign(1, char(c));
    ++i;
    return TOK_CHAR;
}

// Scans a line into tokens as nextToken would deliver them, with the lines
// a string literal goes on over, and where the script ends inside one.
void Skript::scanSource(int index, LineSource& out) const
{
    out = LineSource();
    out.texts.push_back((*lines)[size_t(index)]);
    scanFrom(out, 0, 0, index + 1);
}

void Skript::scanFrom(LineSource& out, size_t textIndex, size_t pos, int nextLine) const
{
    size_t at = textIndex;
    const std::string* text = &out.texts[at];
    size_t i = pos;
    // The tokens' texts are at most the line's.
    out.pool.reserve(out.pool.size() + text->size() - std::min(pos, text->size()));
    std::string word;
    for (;;) {
        const size_t n = text->size();
        while (i < n && ((*text)[i] == ' ' || (*text)[i] == '\t'))
            ++i;
        if (i >= n)
            break;
        SrcToken t;
        const size_t line = at, start = i, from = out.pool.size();
        if ((*text)[i] == '"') {
            ++i;
            t.type = TOK_LITERAL;
            while (!ScanStringPart(*text, i, out.pool)) {
                // The line ended inside the literal: it goes on with the next one.
                out.pool += "\r\n";
                if (nextLine >= int(lines->size())) {
                    t.type = TOK_ERROR;
                    t.scanError = true;
                    break;
                }
                ++t.cross;
                out.texts.push_back((*lines)[size_t(nextLine++)]);
                text = &out.texts.back();
                ++at;
                i = 0;
            }
            if (t.cross || t.scanError) {
                out.effects = true;
                if (out.firstEffect < 0)
                    out.firstEffect = int(out.tokens.size());
                out.places.push_back({int(out.tokens.size()), int(line), start});
            }
        } else {
            t.type = static_cast<unsigned char>(scanWord(*text, i, word));
            if (t.type == TOK_COMMENT) {
                out.comment = true;
                break;
            }
            if (t.type == TOK_KEYWORD)
                t.code = KeywordCode(word);
            out.pool += word;
        }
        if (out.pool.size() > UINT32_MAX)
            throw std::length_error("Zeile zu lang");
        t.at = uint32_t(from);
        t.size = uint32_t(out.pool.size() - from);
        const bool last = t.scanError;
        out.tokens.push_back(t);
        if (last)
            break;  // the reading stands at the script's end
    }
}

